/*
 * Instantiates the JSON code for the settings records, matching the header's TAVO_JSON_EXTERN
 * lines one for one.
 */
#include "Settings.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(EngineErrorBody)
TAVO_JSON_INSTANTIATE(LLMChoice)
TAVO_JSON_INSTANTIATE(ShareStatus)
TAVO_JSON_INSTANTIATE(EngineSettings::Keys)
TAVO_JSON_INSTANTIATE(EngineSettings)
TAVO_JSON_INSTANTIATE(SettingsUpdate)
TAVO_JSON_INSTANTIATE(ModelList)

} // namespace tavo
