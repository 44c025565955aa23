/* The identifiers the engine declares for itself, handed to the C smoke host by a C++ unit that reads
 * them from the engine's catalogue, each beside the SDK's own value from its import libraries. */
#ifndef VOD_SMOKE_ENGINE_IDENTIFIERS_H
#define VOD_SMOKE_ENGINE_IDENTIFIERS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  const char *name; /* the published name */
  const GUID *engine;
  const GUID *sdk; /* NULL where the SDK's libraries carry no such identifier */
} IdentifierPair;

/* Every system class and interface identifier the engine declares; *count receives their number. */
const IdentifierPair *EngineSystemIdentifiers(int *count);
/* How many classes the engine's catalogue names by a published identifier (CLSID_...): each must be
 * among the pairs above. */
int EngineCatalogueSystemClassCount(void);
/* The engine's identifier of the class published under `name`, or NULL. */
const CLSID *EngineClassByName(const char *name);

#ifdef __cplusplus
}
#endif

#endif
