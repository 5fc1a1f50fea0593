import { describe, expect, it } from "vitest";
import { isImageFileName, mediaPlaceOf, mediaUrl, type MediaPlace } from "./media_url";

const BASE = "tessaravinefile://localhost/";
const posix: MediaPlace = { base: BASE, style: "posix" };
const windows: MediaPlace = { base: BASE, style: "windows" };

describe("media URLs in the POSIX style", () => {
  it.each([
    // A Markdown destination holds a space only inside angle brackets, or escaped.
    ["<pics/a b.png>", "/notes/x", `${BASE}%2Fnotes%2Fx%2Fpics%2Fa%20b.png`],
    ["pics/a%20b.png", "/notes/x", `${BASE}%2Fnotes%2Fx%2Fpics%2Fa%20b.png`],
    ["../../img.png", "/a/b/c", `${BASE}%2Fa%2Fimg.png`],
    ["./pics//./a.png", "/notes/", `${BASE}%2Fnotes%2Fpics%2Fa.png`],
    ["../../../../up.png", "/a", `${BASE}%2Fup.png`],
    ["/abs/p.png", null, `${BASE}%2Fabs%2Fp.png`],
    ["pics/caf%C3%A9.png", "/n", `${BASE}%2Fn%2Fpics%2Fcaf%C3%A9.png`],
    // A malformed escape is taken as written, and its "%" encoded.
    ["50%.png", "/n", `${BASE}%2Fn%2F50%25.png`],
    ["file://localhost/Users/a/My%20Pic.PNG", "/n", `${BASE}%2FUsers%2Fa%2FMy%20Pic.PNG`],
    ["file:///Users/a/p.png", null, `${BASE}%2FUsers%2Fa%2Fp.png`],
    ["file:/Users/a/p.png", null, `${BASE}%2FUsers%2Fa%2Fp.png`],
    ["<pics/a b.png> \"A title\"", "/n", `${BASE}%2Fn%2Fpics%2Fa%20b.png`],
    ["<pics/a b.png", "/n", `${BASE}%2Fn%2Fpics%2Fa%20b.png`],
    ["pics/a.png \"A title\"", "/n", `${BASE}%2Fn%2Fpics%2Fa.png`],
    // Web and inline pictures, and every other scheme, stay as written.
    ["https://example.org/a.png", "/n", "https://example.org/a.png"],
    ["HTTP://example.org/a.png", "/n", "HTTP://example.org/a.png"],
    ["data:image/png;base64,AAAA", "/n", "data:image/png;base64,AAAA"],
    ["blob:tessaravine://localhost/1234", "/n", "blob:tessaravine://localhost/1234"],
    ["other:thing", "/n", "other:thing"],
    // An untitled document has no folder for a relative picture.
    ["pics/a.png", null, null],
    ["  ", "/n", null],
    ["<>", "/n", null],
  ])("%s in %s", (written, folder, expected) => {
    expect(mediaUrl(folder, written, posix)).toBe(expected);
  });
});

describe("media URLs in the Windows style", () => {
  it.each([
    ["<pics/a b.png>", "C:\\notes\\x", `${BASE}${encodeURIComponent("C:\\notes\\x\\pics\\a b.png")}`],
    ["..\\..\\img.png", "C:\\a\\b\\c", `${BASE}${encodeURIComponent("C:\\a\\img.png")}`],
    // ".." never removes the drive, nor a share's server.
    ["../../../x.png", "C:\\a", `${BASE}${encodeURIComponent("C:\\x.png")}`],
    ["\\\\server\\share\\..\\..\\p.png", null, `${BASE}${encodeURIComponent("\\\\server\\p.png")}`],
    ["D:/abs/./p.png", null, `${BASE}${encodeURIComponent("D:\\abs\\p.png")}`],
    ["file:///C:/Users/a/p.png", null, `${BASE}${encodeURIComponent("C:\\Users\\a\\p.png")}`],
    ["pics/a.png", null, null],
  ])("%s in %s", (written, folder, expected) => {
    expect(mediaUrl(folder, written, windows)).toBe(expected);
  });
});

describe("the place of media URLs", () => {
  it.each([
    [null, { base: BASE, style: "windows" }],
    [{ platform: "linux", fileUrlBase: "tessaravinefile://localhost/" }, { base: BASE, style: "posix" }],
    [{ platform: "macos", fileUrlBase: "other://host/" }, { base: "other://host/", style: "posix" }],
    [{ platform: "windows", fileUrlBase: "http://tessaravinefile.localhost/" }, { base: "http://tessaravinefile.localhost/", style: "windows" }],
    // A base of another form is not taken.
    [{ platform: "linux", fileUrlBase: "tessaravinefile://localhost/a/" }, { base: BASE, style: "posix" }],
    [{ platform: "linux", fileUrlBase: "tessaravinefile://localhost" }, { base: BASE, style: "posix" }],
    [{ platform: "linux", fileUrlBase: "/root/" }, { base: BASE, style: "posix" }],
    [{ platform: "linux", fileUrlBase: null }, { base: BASE, style: "posix" }],
  ] as const)("%j", (host, expected) => {
    expect(mediaPlaceOf(host)).toEqual(expected);
  });
});

describe("picture file names", () => {
  it.each([
    ["a.png", true],
    ["A.JPEG", true],
    ["a.jpg?v=2", true],
    ["a.svg#part", true],
    ["x.avif", true],
    ["a.png.md", false],
    ["a.mp4", false],
    ["png", false],
    ["a.md?x.png", false],
  ])("%s", (name, expected) => {
    expect(isImageFileName(name)).toBe(expected);
  });
});
