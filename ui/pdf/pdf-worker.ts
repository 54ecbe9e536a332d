// pdf/pdf-worker.ts — the PDF.js worker of the UI. Static imports are evaluated in order, so the
// `ImageDecoder` adapter is in place before PDF.js's worker code first asks for one.
import './install-image-decoder';
import 'pdfjs-dist/build/pdf.worker.mjs';
