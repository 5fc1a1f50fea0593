// Merging of outside changes and change lists of texts.
export { MergeTimeout, type Clock } from "./deadline";
export { mergeThreeWay, MERGE_TIME_LIMIT_MS, type MergeResult } from "./merge_three_way";
export { minimalChanges, type TextChange } from "./minimal_changes";
export { lineDiff, lineStatistics, LINE_DIFF_CONTEXT, type LineDiffEntry, type LineStatistics } from "./line_diff";
