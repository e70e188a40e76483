#ifndef KCD_SRC_CONVEX_IXALLPAIRINTERACTIONS_H
#define KCD_SRC_CONVEX_IXALLPAIRINTERACTIONS_H

// Enters every pair test of the collision module in the interaction table:
// primitives, capsules, height fields, triangle meshes, triangle lists and
// convex meshes. The order matters, a later registrar replacing the entries
// of an earlier one for the same pair of types. Geometry types, distances
// and composites are registered apart.
void LokcRegisterAllPairInteractions(void);

#endif
