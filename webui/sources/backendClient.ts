import PocketBase, { BaseAuthStore } from "pocketbase";

// The one client of the product's backend. Its auth state stays in memory: the account session
// persists it itself (credential store inside the shell), so the library's own local-storage copy
// is never written. Identical requests issued together must all complete (the catalogue and the
// guide ask for the same records at once), so automatic cancellation is off.
export const backendClient = new PocketBase(__ORVANE_BACKEND_URL__, new BaseAuthStore());
backendClient.autoCancellation(false);
