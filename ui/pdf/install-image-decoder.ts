// pdf/install-image-decoder.ts — imported for its effect, before PDF.js's worker code, which looks
// for a global `ImageDecoder` once, while its own module is evaluated.
import { installImageDecoder } from './image-decoder';

installImageDecoder();
