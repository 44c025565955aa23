/* The public header as a C host compiles it, held to the standard its target names: the build fails
 * when the header stops being plain C. */
#include "vodengine.h"

int VodHeaderInC(void) { return VOD_STATE_FINISHED + VOD_KIND_MKV + VOD_INIT_SOFT + VOD_NO_SUCH_FILE; }
