// Drives `tvine mcp` through the official SDK, as a coding agent does, and prints what it saw as
// one JSON object. The plan comes as JSON in the first argument: the tvine program, the
// environment to give it (none: the SDK's default one) and the calls to make.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const plan = JSON.parse(process.argv[2]);
const transport = new StdioClientTransport({
  command: plan.command,
  args: ["mcp"],
  ...(plan.env ? { env: plan.env } : {}),
  stderr: "pipe",
});
let stderr = "";
transport.stderr?.on("data", (chunk) => (stderr += chunk));

const client = new Client({ name: "tessaravine-e2e", version: "1.0.0" });
const report = { calls: [] };
await client.connect(transport);
report.server = client.getServerVersion();
report.tools = (await client.listTools()).tools;
for (const call of plan.calls) {
  try {
    report.calls.push({ result: await client.callTool({ name: call.name, arguments: call.arguments }) });
  } catch (error) {
    report.calls.push({ error: { code: error.code, message: error.message } });
  }
}
await client.close();
report.stderr = stderr;
process.stdout.write(JSON.stringify(report) + "\n");
