// The in-page dialogs: the queue, the close check and the recovery questions.
export { CloseCheck, type CloseCheckActions, type CloseCheckView } from "./close_check";
export * from "./dialog_model";
export { DialogQueue, type DialogQueueOptions, type DialogRequest } from "./dialog_queue";
export { RecoveryDialogs, type RecoveryDialogsOptions, type RecoveryView } from "./recovery_dialogs";
