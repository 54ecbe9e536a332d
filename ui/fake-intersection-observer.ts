// Test support: an intersection observer the test drives by hand (stub the global with it).
// `report` tells it which of its elements are in the window.
export class FakeIntersectionObserver {
  static last: FakeIntersectionObserver;
  static all: FakeIntersectionObserver[] = [];
  readonly observed = new Set<Element>();
  readonly margin: string | undefined;
  readonly #callback: IntersectionObserverCallback;
  constructor(callback: IntersectionObserverCallback, options?: IntersectionObserverInit) {
    this.#callback = callback;
    this.margin = options?.rootMargin;
    FakeIntersectionObserver.last = this;
    FakeIntersectionObserver.all.push(this);
  }
  observe(target: Element): void {
    this.observed.add(target);
  }
  unobserve(target: Element): void {
    this.observed.delete(target);
  }
  disconnect(): void {
    this.observed.clear();
  }
  report(changes: [Element, boolean][]): void {
    const entries = changes.map(([target, isIntersecting]) => ({ target, isIntersecting }) as IntersectionObserverEntry);
    this.#callback(entries, this as unknown as IntersectionObserver);
  }
}
