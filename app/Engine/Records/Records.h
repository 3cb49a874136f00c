// Every engine record in one include.
#pragma once

#include "Billing.h"
#include "Captions.h"
#include "Json.h"
#include "Research.h"
#include "Settings.h"
