// Small helpers every screen uses: looking up its elements and turning failures into text.

// The kinds of element a screen may ask for, with the type each one guarantees.
export interface ElementKinds {
  element: HTMLElement;
  button: HTMLButtonElement;
  dialog: HTMLDialogElement;
  canvas: HTMLCanvasElement;
  slider: HTMLInputElement;
  field: HTMLInputElement;
  select: HTMLSelectElement;
}

export type ElementKind = keyof ElementKinds;

const KIND_TESTS: { [K in ElementKind]: (element: Element) => element is ElementKinds[K] } = {
  element: (element): element is HTMLElement => element instanceof HTMLElement,
  button: (element): element is HTMLButtonElement => element instanceof HTMLButtonElement,
  dialog: (element): element is HTMLDialogElement => element instanceof HTMLDialogElement,
  canvas: (element): element is HTMLCanvasElement => element instanceof HTMLCanvasElement,
  slider: (element): element is HTMLInputElement =>
    element instanceof HTMLInputElement && element.type === 'range',
  field: (element): element is HTMLInputElement =>
    element instanceof HTMLInputElement && (element.type === 'text' || element.type === 'search'),
  select: (element): element is HTMLSelectElement => element instanceof HTMLSelectElement,
};

// The first element inside `scope` that matches `selector`. Throws when there is none or when it is
// not of the wanted kind: a screen cannot work without its elements, so this stops start-up.
export function requireElement<K extends ElementKind = 'element'>(
  scope: ParentNode,
  selector: string,
  kind?: K,
): ElementKinds[K] {
  const element = scope.querySelector(selector);
  const isKind = KIND_TESTS[kind ?? 'element'] as (element: Element) => element is ElementKinds[K];
  if (element === null || !isKind(element)) {
    throw new Error(`화면 요소가 없습니다: ${selector}`);
  }
  return element;
}

// The text to show for a failure of any kind.
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  return '알 수 없는 오류';
}
