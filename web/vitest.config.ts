import { defineConfig } from "vitest/config";

// The unit tests never depend on the web site's real host: CTest hands them the build's, a run by
// hand gets a stand-in.
const siteHost = process.env["TESSARAVINE_SITE_HOST"] ?? "site.invalid";

const define = { __TESSARAVINE_SITE_HOST__: JSON.stringify(siteHost) };

export default defineConfig({
  test: {
    projects: [
      {
        define,
        test: {
          name: "unit",
          include: ["src/**/*.test.ts"],
          environment: "node",
          // The random-input tables run thousands of cases: on a loaded machine they outlast the
          // default 5 s many times over without anything being wrong (one that takes 6 s alone took
          // over 30 s beside a full build). A hang still fails well within the suite's own limit.
          testTimeout: 120_000,
        },
      },
      {
        define,
        test: {
          name: "browser",
          include: ["tests/browser/**/*.test.ts"],
          environment: "node",
          testTimeout: 30_000,
          hookTimeout: 30_000,
        },
      },
    ],
  },
});
