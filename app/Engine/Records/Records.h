// Every engine record in one include.
#pragma once

#include "Json.h"
#include "Research.h"
#include "Settings.h"
