/*
 * Asks the engine to register each listed plugin, in order.
 */
#include "plugin_registrant.h"

#include "engine.h"

void RegisterHostPlugins(engine::Engine* engine) {
    for (const char* name : kHostPluginNames) engine->GetRegistrarForPlugin(name)->Register();
}
