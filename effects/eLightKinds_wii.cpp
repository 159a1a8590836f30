// The light kinds' platform hooks on the console: nothing to set up around a spot's
// or a sun cascade's shadow map, and the sun's stencil volume is always drawn.
#include "effects/eLocalLights.h"
#include "effects/eSunLight.h"

void eSpotLight::ShadowSetupPlatform(eDrawContext&, bool) {}

void eSunLight::ShadowSetupPlatform(eDrawContext&, bool, int, const eCamera&, float, float) {}

bool eSunLight::UseStencilPlatform() { return true; }
