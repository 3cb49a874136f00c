// The stand-in's brief of an episode and its research on the show. Without AI they only quote and count the
// episode's own words, and say that they are stand-ins.
#pragma once

#include "Records/ClipCut.h"
#include "Records/Research.h"

namespace tavo::standin {

// Three trailer lines quote the words at a quarter, half and three quarters of the episode, each starting at
// its first word's time; the themes are the longer words said most often.
EpisodeBrief standInBrief(const QList<TranscriptWord> &words);
// A show and one guest, named as stand-ins, with no figures.
VideoResearch standInResearch();

} // namespace tavo::standin
