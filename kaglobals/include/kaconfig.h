#ifndef KACONFIG_H
#define KACONFIG_H

// The one switch between the two configurations. The debug library (Zk5d) is
// compiled with ZK_DEBUG defined; KA_DEBUG is then 1, otherwise 0, so checks
// written as `if (KA_DEBUG) ...` or `#if KA_DEBUG` cost nothing in release.
#if defined(ZK_DEBUG)
#define KA_DEBUG 1
#else
#define KA_DEBUG 0
#endif

#endif
