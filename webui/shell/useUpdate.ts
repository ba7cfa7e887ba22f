import { createContext, useContext } from "react";

export type ManualCheckStatus = "idle" | "checking" | "up-to-date" | "error";

export interface UpdateContextValue {
  manualStatus: ManualCheckStatus;
  /** Runs a check that offers a dismissed version too. */
  checkNow: () => Promise<"update" | "none" | "error">;
}

/** Outside an UpdateProvider nothing can be checked. */
export const UpdateContext = createContext<UpdateContextValue>({
  manualStatus: "idle",
  checkNow: async () => "error",
});

export function useUpdate(): UpdateContextValue {
  return useContext(UpdateContext);
}
