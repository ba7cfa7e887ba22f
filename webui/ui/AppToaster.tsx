import type { ReactNode } from "react";
import { Toaster } from "sonner";

const toastStyle = {
  background: "#1a2040",
  color: "#fff",
  border: "1px solid #2a3050",
  fontSize: "14px",
};

export function AppToaster({ children }: { children?: ReactNode }) {
  return (
    <>
      {children}
      <Toaster
        position="top-center"
        duration={3500}
        closeButton={false}
        richColors={false}
        toastOptions={{ style: toastStyle }}
      />
    </>
  );
}
