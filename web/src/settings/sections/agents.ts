// The agents section: connecting coding agents through the skill file, and the blocks to copy
// for agents and apps that are set up by hand.
import { isRecord } from "../../bridge/host_messages";
import { buildElement } from "../../dom/build_element";
import { uiText } from "../../i18n/ui_text";
import {
  errorText,
  mutedText,
  settingsButton,
  settingsFold,
  settingsGroup,
  settingsRow,
  type AgentsInfo,
  type SettingsContext,
} from "../dialog_kit";

const text = (value: unknown) => (typeof value === "string" ? value : "");

function agentsInfoOf(value: unknown): AgentsInfo {
  const record = isRecord(value) ? value : {};
  const agents = Array.isArray(record["agents"]) ? record["agents"].filter(isRecord) : [];
  return {
    agents: agents
      .filter((agent) => typeof agent["id"] === "string")
      .map((agent) => ({
        id: agent["id"] as string,
        name: text(agent["name"]) || (agent["id"] as string),
        installed: agent["installed"] === true,
        current: agent["current"] === true,
        detected: agent["detected"] === true,
        path: text(agent["path"]),
      })),
    agentsMd: text(record["agentsMd"]),
    skill: text(record["skill"]),
    mcpJson: text(record["mcpJson"]),
  };
}

function loadAgents(context: SettingsContext): void {
  if (context.local.agentsInfo === undefined) context.local.agentsInfo = "loading";
  context.shellCall("agentsInfo").then(
    (answer) => {
      context.local.agentsInfo = agentsInfoOf(answer);
      context.rerender();
    },
    (error: unknown) => {
      context.local.agentsInfo = { error: errorText(error) };
      context.rerender();
    },
  );
}

async function connect(context: SettingsContext, agent: string, remove: boolean): Promise<void> {
  const row = `agent:${agent}`;
  try {
    await context.shellCall("agentConnect", { agent, remove });
    context.setError(row, null);
    loadAgents(context);
  } catch (error) {
    context.setError(row, errorText(error));
  }
}

/** A copy button with its polite status beside it: "Copied." or how to copy by hand. */
export function copyButton(context: SettingsContext, label: string, value: () => string): HTMLElement {
  const status = buildElement("span", { class: "tv-settings-copy-status", "aria-live": "polite" });
  const button = settingsButton({
    label,
    onClick: () => {
      context.copyText(value()).then(
        () => (status.textContent = uiText("settings.sections.copied")),
        () => (status.textContent = uiText("settings.sections.copy_is_not_available_here")),
      );
    },
  });
  return buildElement("span", { class: "tv-settings-copy" }, button, status);
}

function copyBlock(block: string, ...buttons: HTMLElement[]): HTMLElement {
  return buildElement(
    "div",
    { class: "tv-settings-copy-block" },
    buildElement("pre", { class: "tv-settings-pre", tabindex: "0" }, block),
    buildElement("div", { class: "tv-settings-copy-buttons" }, buttons),
  );
}

function agentHelp(agent: AgentsInfo["agents"][number]): string {
  const path = { path: agent.path };
  if (agent.installed && agent.current) return uiText("settings.sections.connected_the_skill_is_at", path);
  if (agent.installed) return uiText("settings.sections.connected_but_the_skill_is", path);
  if (agent.detected) return uiText("settings.sections.not_connected_connect_writes_the", path);
  return uiText("settings.sections.not_found_on_this_computer", path);
}

export function agentsSection(context: SettingsContext): HTMLElement[] {
  if (context.local.agentsInfo === undefined) loadAgents(context);
  const info = context.local.agentsInfo;
  const group = { title: uiText("settings.sections.coding_agents"), help: uiText("settings.sections.coding_agents_use_tessaravine_through") };
  if (info === undefined || info === "loading") {
    return [settingsGroup(group, mutedText(uiText("settings.sections.looking_for_agents")))];
  }
  if ("error" in info) {
    return [settingsGroup(group, buildElement("p", { class: "tv-settings-error-text", role: "alert" }, info.error))];
  }
  const agents = settingsGroup(
    group,
    info.agents.map((agent) =>
      settingsRow(context, {
        id: `agent:${agent.id}`,
        label: agent.name,
        help: agentHelp(agent),
        control: [
          !(agent.installed && agent.current) &&
            settingsButton({
              label: uiText(agent.installed ? "settings.sections.update" : "settings.sections.connect"),
              primary: true,
              onClick: () => void connect(context, agent.id, false),
            }),
          agent.installed &&
            settingsButton({ label: uiText("settings.sections.remove"), onClick: () => void connect(context, agent.id, true) }),
        ],
      }),
    ),
  );
  const others = settingsGroup(
    {
      title: uiText("settings.sections.other_agents"),
      id: "other-agents",
      help: uiText("settings.sections.an_agent_that_reads_agents"),
    },
    copyBlock(
      info.agentsMd,
      copyButton(context, uiText("settings.sections.copy_the_block"), () => info.agentsMd),
      copyButton(context, uiText("settings.sections.copy_the_skill_skill_md"), () => info.skill),
    ),
  );
  const mcp = settingsFold(
    { id: "mcp", summary: uiText("settings.sections.other_apps_mcp"), open: false },
    settingsGroup(
      { help: uiText("settings.sections.for_a_chat_app_without") },
      copyBlock(info.mcpJson, copyButton(context, uiText("settings.sections.copy"), () => info.mcpJson)),
    ),
  );
  return [agents, others, mcp];
}
