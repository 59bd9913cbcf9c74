// Freezes the base object prototype before the page's own scripts run, so no script can
// add or change what every object inherits.
Object.freeze(Object.prototype);
