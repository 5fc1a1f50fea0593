// The preview's icons: 24 × 24 line drawings in the current colour, stroke 2, round caps and
// joins, drawn at a given size. An unknown name draws the pencil.

const SVG_NS = "http://www.w3.org/2000/svg";

/** Each icon as path data on the 24 × 24 grid. */
const PATHS: Readonly<Record<string, readonly string[]>> = {
  pencil: ["M4 20h4L19 9l-4-4L4 16z", "M13.5 6.5l4 4"],
  clipboard: ["M9 4h6v3H9z", "M9 5H6v15h12V5h-3", "M9 12h6", "M9 16h4"],
  info: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M12 11v6", "M12 7.5v.5"],
  checkCircle: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M8 12.5l3 3 5-6"],
  flame: ["M12 3c1 4 5 6 5 11a5 5 0 0 1-10 0c0-3 2-4 2-7 2 1 3 3 3 5"],
  check: ["M5 12.5l4.5 4.5L19 7"],
  help: ["M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7", "M12 17v.5"],
  alert: ["M12 4L2.5 20h19z", "M12 10v4.5", "M12 17.5v.5"],
  x: ["M6 6l12 12", "M18 6L6 18"],
  zap: ["M13 2L4 14h7l-1 8 9-12h-7z"],
  bug: ["M8 9h8v6a4 4 0 0 1-8 0z", "M10 5.5a2 2 0 0 1 4 0V9h-4z", "M4 12h4", "M16 12h4", "M5 7l3 2", "M19 7l-3 2", "M5 18l3-2", "M19 18l-3-2"],
  list: ["M9 6h11", "M9 12h11", "M9 18h11", "M4 6h.5", "M4 12h.5", "M4 18h.5"],
  quote: ["M5 17c2-1 3-3 3-6H5V7h4v4", "M14 17c2-1 3-3 3-6h-3V7h4v4"],
  chevron: ["M9 6l6 6-6 6"],
  copy: ["M9 9h11v11H9z", "M5 15H4V4h11v1"],
  tag: ["M3 12V4h8l10 10-8 8z", "M7.5 8v.5"],
  text: ["M5 6h14", "M5 12h14", "M5 18h9"],
  calendar: ["M4 6h16v14H4z", "M4 10h16", "M8 3v5", "M16 3v5"],
  listChecks: ["M4 6l1.5 1.5L8 5", "M4 12l1.5 1.5L8 11", "M4 18l1.5 1.5L8 17", "M11 6h9", "M11 12h9", "M11 18h9"],
  hash: ["M5 9h15", "M4 15h15", "M10 4L8 20", "M16 4l-2 16"],
  toggle: ["M8 7h8a5 5 0 0 1 0 10H8A5 5 0 0 1 8 7z", "M16 10a2 2 0 1 0 0 4a2 2 0 1 0 0-4z"],
  image: ["M4 5h16v14H4z", "M4 16l5-5 4 4 3-3 4 4", "M15 9v.5"],
};

/** An icon as an `svg` element of the given size (16 px by default). */
export function icon(name: string, size = 16): SVGSVGElement {
  const svg = document.createElementNS(SVG_NS, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("width", String(size));
  svg.setAttribute("height", String(size));
  svg.setAttribute("fill", "none");
  svg.setAttribute("stroke", "currentColor");
  svg.setAttribute("stroke-width", "2");
  svg.setAttribute("stroke-linecap", "round");
  svg.setAttribute("stroke-linejoin", "round");
  svg.setAttribute("aria-hidden", "true");
  svg.classList.add("cm-icon");
  for (const d of PATHS[name] ?? PATHS["pencil"]!) {
    const path = document.createElementNS(SVG_NS, "path");
    path.setAttribute("d", d);
    svg.append(path);
  }
  return svg;
}
