// Every engine record in one include.
#pragma once

#include "Billing.h"
#include "Channel.h"
#include "Captions.h"
#include "Clip.h"
#include "ClipCut.h"
#include "ClipEdit.h"
#include "Json.h"
#include "References.h"
#include "AgentRun.h"
#include "Learning.h"
#include "PostingPlan.h"
#include "Publication.h"
#include "Research.h"
#include "Settings.h"
#include "Workspace.h"
#include "Watching.h"
