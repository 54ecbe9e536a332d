// reader/overview-grid.ts — the page overview's grid as plain data: one cell per spread, in reading
// order, with the spread's pages as the reader lays them out, and moving between cells with keys in
// the grid's own direction. Pure functions.
import { NO_PAGE, isWideSpread, spreadCount, spreadLabel, spreadPages, type SpreadModel } from './spread';

export interface OverviewCell {
  spread: number;
  /** The spread's page places from left to right; NO_PAGE for an empty place beside a lone page. */
  places: number[];
  /** The spread's page numbers, as the page label says them ("2-3", "1"). */
  label: string;
}

/** The cells of a book's overview, spread by spread. */
export function overviewCells(model: SpreadModel): OverviewCell[] {
  const cells: OverviewCell[] = [];
  for (let spread = 0; spread < spreadCount(model); spread++) {
    const { left, right } = spreadPages(model, spread);
    const alone = model.isSinglePage || isWideSpread(model, spread);
    const places = alone ? [left] : [left, right];
    cells.push({ spread, places, label: spreadLabel(model, spread).split(' / ')[0] });
  }
  return cells;
}

/** The pages shown in a cell, without its empty places. */
export function cellPages(cell: OverviewCell): number[] {
  return cell.places.filter((page) => page !== NO_PAGE);
}

/**
 * The cell a key moves to from `index` in a grid of `count` cells laid out `columns` to a row, its
 * rows running right to left when `rightToLeft`; null for a key that does not move. Moves stop at
 * the first and the last cell.
 */
export function moveInGrid(
  index: number,
  code: string,
  { columns, count, rightToLeft }: { columns: number; count: number; rightToLeft: boolean },
): number | null {
  const forwardOnRight = rightToLeft ? -1 : 1;
  const steps: Record<string, number> = {
    ArrowRight: forwardOnRight,
    ArrowLeft: -forwardOnRight,
    ArrowDown: columns,
    ArrowUp: -columns,
    Home: -count,
    End: count,
  };
  const step = steps[code];
  if (step === undefined || count === 0) return null;
  return Math.min(count - 1, Math.max(0, index + step));
}
