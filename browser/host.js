// The one way to the program: its native messaging host, one message and one reply a call.
import { api, t } from "./common.js";

const kHost = "jp.kaze.rakuda";

// Any failure of the host becomes a Japanese reason: the host's own, or ours when it could
// not be reached (the browser's English detail follows in brackets).
export async function ask(message) {
  let reply;
  try {
    reply = await api.runtime.sendNativeMessage(kHost, message);
  } catch (error) {
    return { ok: false, error: t("errorNoHost", error?.message ?? error) };
  }
  if (reply?.ok === true) return reply;
  return { ok: false, error: typeof reply?.error === "string" ? reply.error : t("errorBadReply") };
}
