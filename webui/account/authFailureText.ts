// What a failed request tells the user: the backend's message for the offending field where the
// answer names one, else the error's own message.

function fieldMessage(error: unknown): string | null {
  const body = (error as { response?: { data?: unknown } } | null)?.response;
  const fields = body?.data;
  if (!fields || typeof fields !== "object") return null;
  for (const entry of Object.values(fields as Record<string, unknown>)) {
    const message = (entry as { message?: unknown } | null)?.message;
    if (typeof message === "string" && message) return message;
  }
  return null;
}

export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export function signInFailureText(error: unknown, fallback: string): string {
  return fieldMessage(error) ?? errorMessage(error, fallback);
}
