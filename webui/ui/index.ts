export { Accordion, AccordionContent, AccordionItem, AccordionTrigger, type AccordionProps } from "./Accordion.tsx";
export { ActionMenu, type ActionMenuItem, type ActionMenuProps, type MenuAnchor } from "./ActionMenu.tsx";
export { AppToaster } from "./AppToaster.tsx";
export { Button, buttonVariants, type ButtonProps } from "./Button.tsx";
export {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogOverlay,
  DialogTitle,
} from "./Dialog.tsx";
export { Icon, type IconProps } from "./Icon.tsx";
export { joinClassNames } from "./joinClassNames.ts";
export { LoadingScreen, type LoadingScreenProps } from "./LoadingScreen.tsx";
export { LogoMark } from "./LogoMark.tsx";
export { MarqueeText } from "./MarqueeText.tsx";
export { TaskLines } from "./TaskLines.tsx";
export { computeMenuPosition } from "./menuPosition.ts";
