/** The product version, the same value the boot splash, the About page and the media-server clients show. */
export const APP_VERSION: string = __APP_VERSION__;
