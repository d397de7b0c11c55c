#pragma once

// The database layer in one include.
#include "connectiontarget.h"
#include "database.h"
#include "dataset.h"
#include "dialect.h"
#include "errors.h"
#include "query.h"
#include "session.h"
