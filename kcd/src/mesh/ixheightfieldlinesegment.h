#ifndef IXHEIGHTFIELDLINESEGMENT_H
#define IXHEIGHTFIELDLINESEGMENT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdlinesegment.h"

// The segment p0 -> p1 (world) against a regular-grid height field model: the
// first crossing of the surface's cell triangles. In the field's frame the
// segment's x-y projection is clipped to the grid rectangle and the cells are
// walked from where it enters, each time into the cell it enters next (across
// the x or the y grid line it reaches first, or both at a corner); a segment
// running along a grid line (within a billionth of a cell) searches the cells
// on both sides of it. Sets the result's model to the model. On a hit: the
// world hit point, the triangle's upward unit normal turned to world, the
// distance (m) from p0, the cell triangle's number as face index
// (2 (row cellsX + col), + 1 for the upper triangle; -1 for a number past
// 2^31 - 1) and 1. Where a segment crosses both triangles of one cell the
// nearer crossing counts; a vertical segment on a cell's diagonal takes the
// lower triangle, and one on the grid's far border the last cell. Misses (0;
// position, normal and distance untouched): a segment entirely above the
// highest sample or below the lowest, one whose x-y projection misses the
// grid rectangle, one ending short of the surface. End points that are not
// finite numbers are refused with warning 1 "Lokc:
// LokcRGHeightFieldLineSegment: the segment's end points are not finite
// numbers\n" and miss. A model of another type, without a transform or
// without samples, or null points or result, miss. The walk visits each cell
// at most once (at most cellsX + cellsY + 1 cells).
int LokcRGHeightFieldLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                 LokcLineSegmentResult *result);

// Installs LokcRGHeightFieldLineSegment for the height-field type id (called
// by LokcRGHeightFieldRegisterInteractions).
void LokcRGHeightFieldRegisterLineSegment(void);

#endif
