#pragma once

// The database layer is a shared library used by the host program and by the plug-in alike, so
// that both see the one default session. Its public classes are exported explicitly.
#define DBENGINE_API __attribute__((visibility("default")))
