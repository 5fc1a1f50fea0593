// The time limit of one merge. The clock comes from the caller, so that the merge is pure and a
// test can move time on by hand.

/** Milliseconds on the caller's clock. */
export type Clock = () => number;

/** The least time-out the diff library is given, in seconds: zero would mean "no limit". */
const LEAST_LIBRARY_TIMEOUT_S = 0.001;

/** The merge ran out of time; the caller falls back to the user's own text. */
export class MergeTimeout extends Error {
  override readonly name = "MergeTimeout";
}

export class Deadline {
  private readonly end: number;

  constructor(
    private readonly clock: Clock,
    limitMs: number,
  ) {
    this.end = clock() + limitMs;
  }

  /** Throws `MergeTimeout` once the limit has passed; else the library time-out for the next diff. */
  check(): number {
    const left = this.end - this.clock();
    if (left < 0) throw new MergeTimeout(`the merge ran ${-left} ms past its limit`);
    return Math.max(LEAST_LIBRARY_TIMEOUT_S, left / 1000);
  }
}
