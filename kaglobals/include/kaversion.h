#ifndef KAVERSION_H
#define KAVERSION_H

// The runtime's version string, "5.0.2 (build 823)", recorded by the dynamics
// world and the collision module. Static storage; never null.
const char *KaVersionString(void);

#endif
