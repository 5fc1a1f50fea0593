// The clipboard behind the edit menu. A frameless window (the page's own title bar) has no
// system menu that lends the page its clipboard, so the text is read through the host then;
// otherwise through the web clipboard.

/** What the clipboard holds, as the paste reads it. */
export interface ClipboardContent {
  readonly text: string;
  readonly html: string | null;
}

export interface ClipboardAccess {
  /** Whether the page draws its own title bar: the host reads the clipboard then. */
  hostReads(): boolean;
  /** Whether the host is a Windows one, whose web clipboard also offers HTML. */
  windows(): boolean;
  shellCall(method: string, params?: Record<string, unknown>): Promise<unknown>;
  /** HTML as plain text, for a clipboard that holds only HTML. */
  htmlToText(html: string): string;
}

/** The host's read: shell call `clipboardRead`. */
export async function readHostClipboard(access: ClipboardAccess): Promise<ClipboardContent> {
  const result: unknown = await access.shellCall("clipboardRead");
  const fields = typeof result === "object" && result !== null ? (result as Record<string, unknown>) : {};
  const text = fields["text"];
  const html = fields["html"];
  return { text: typeof text === "string" ? text : "", html: typeof html === "string" ? html : null };
}

/** The clipboard as plain text. */
export async function readClipboardText(access: ClipboardAccess): Promise<string> {
  if (!access.hostReads()) return navigator.clipboard.readText();
  const content = await readHostClipboard(access);
  if (content.text !== "" || content.html === null) return content.text;
  return access.htmlToText(content.html);
}

async function webClipboardHtml(): Promise<string | null> {
  try {
    for (const item of await navigator.clipboard.read()) {
      if (item.types.includes("text/html")) return await (await item.getType("text/html")).text();
    }
  } catch {
    // No HTML then: the paste goes on with the text.
  }
  return null;
}

/** The clipboard for a paste: its text, and HTML where the platform offers it. */
export async function readClipboardRich(access: ClipboardAccess): Promise<ClipboardContent> {
  if (access.hostReads()) return readHostClipboard(access);
  const text = await navigator.clipboard.readText();
  return { text, html: access.windows() ? await webClipboardHtml() : null };
}

/** Puts `text` (and `html`, when given) on the clipboard. */
export async function copyToClipboard(text: string, html?: string | null): Promise<void> {
  const fill = (event: ClipboardEvent) => {
    if (!event.clipboardData) return;
    event.clipboardData.setData("text/plain", text);
    if (html) event.clipboardData.setData("text/html", html);
    event.preventDefault();
    // The editor's own copy handler would put its selection there instead.
    event.stopPropagation();
  };
  document.addEventListener("copy", fill, true);
  let copied = false;
  try {
    copied = document.execCommand("copy");
  } finally {
    document.removeEventListener("copy", fill, true);
  }
  if (copied) return;
  try {
    const parts: Record<string, Blob> = { "text/plain": new Blob([text], { type: "text/plain" }) };
    if (html) parts["text/html"] = new Blob([html], { type: "text/html" });
    await navigator.clipboard.write([new ClipboardItem(parts)]);
  } catch {
    await navigator.clipboard.writeText(text);
  }
}
