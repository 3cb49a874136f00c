/*
 * Instantiates the JSON code for the research and brief records, one line for each
 * TAVO_JSON_EXTERN in the header.
 */
#include "Research.h"
#include "Json.h"

namespace tavo {

TAVO_JSON_INSTANTIATE(ResearchTab)
TAVO_JSON_INSTANTIATE(ResearchShow)
TAVO_JSON_INSTANTIATE(ResearchGuest)
TAVO_JSON_INSTANTIATE(ResearchPerformance)
TAVO_JSON_INSTANTIATE(VideoResearch)
TAVO_JSON_INSTANTIATE(BriefTheme)
TAVO_JSON_INSTANTIATE(BriefAnchor)
TAVO_JSON_INSTANTIATE(BriefNumber)
TAVO_JSON_INSTANTIATE(TrailerLine)
TAVO_JSON_INSTANTIATE(EpisodeBrief)

} // namespace tavo
