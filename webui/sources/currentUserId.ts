import { backendClient } from "./backendClient.ts";

/** The signed-in user's record id, or null. */
export function currentUserId(): string | null {
  return backendClient.authStore.record?.id ?? null;
}
