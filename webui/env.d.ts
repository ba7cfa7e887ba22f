/** The product version, from the repository's VERSION file. */
declare const __APP_VERSION__: string;
/** The origin of the product's backend (a build setting, ORVANE_BACKEND_URL). */
declare const __ORVANE_BACKEND_URL__: string;
/** The origin of the product's own server: update manifest, web portal, legal pages (ORVANE_PRODUCT_URL). */
declare const __ORVANE_PRODUCT_URL__: string;
