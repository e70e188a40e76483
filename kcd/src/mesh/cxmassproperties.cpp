/*
 * Computes a tetrahedron's signed volume, centroid and inertia about its apex, then sums such
 * records into a solid's volume, centre of mass and inertia about that centre. Per-tetrahedron
 * records from CxTetrahedronMassProperties are the input that CxTriangleMeshComputeMassProperties
 * sums. addShift is the parallel-axis step used in both places: with weight 1 it moves a
 * tetrahedron's inertia from its centroid to the apex, and with weight -V it moves the summed
 * inertia from the reference point to the centre.
 */
#include "kcd/src/mesh/cxmassproperties.h"

namespace {

// m += w (|u|^2 E - u u^T): the parallel-axis shift of an inertia tensor by u.
void addShift(KaMatrix3 m, const KaReal u[3], KaReal w)
{
    const KaReal uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[3 * i + j] += w * ((i == j ? uu : 0) - u[i] * u[j]);
}

} // namespace

void CxTetrahedronMassProperties(CxMassProperties *out, const KaVector3 a, const KaVector3 b,
                                 const KaVector3 c)
{
    // Gives A_pi as rows[p][i], so a, b and c are read as the rows of A without copying them.
    const KaReal *rows[3] = {a, b, c};
    // a . (b x c)
    const KaReal triple = a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                          a[2] * (b[0] * c[1] - b[1] * c[0]);
    out->volume = triple / 6;
    for (int j = 0; j < 3; ++j)
        out->centre[j] = (a[j] + b[j] + c[j]) / 4;

    // C = A^T K A: C_ij = sum_pq K_pq A_pi A_qj.
    KaMatrix3 cov;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            KaReal sum = 0;
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q)
                    sum += (p == q ? 0.0375 : -0.0125) * rows[p][i] * rows[q][j];
            cov[3 * i + j] = sum;
        }
    // The inertia per unit mass about the centroid is tr(C) E - C, built here from the negated
    // covariance plus the trace on the diagonal.
    const KaReal trace = cov[0] + cov[4] + cov[8];
    for (int k = 0; k < 9; ++k)
        out->inertia[k] = -cov[k];
    out->inertia[0] += trace;
    out->inertia[4] += trace;
    out->inertia[8] += trace;
    // Weight 1 because the inertia is per unit mass; this moves it from the centroid to the apex.
    addShift(out->inertia, out->centre, 1);
}

void CxTriangleMeshComputeMassProperties(const CxMassProperties *records, int count, CxMassProperties *out)
{
    KaReal volume = 0;
    KaReal centre[3] = {0, 0, 0};
    KaMatrix3 inertia = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int t = 0; t < count; ++t) {
        const CxMassProperties &r = records[t];
        volume += r.volume;
        for (int j = 0; j < 3; ++j)
            centre[j] += r.volume * r.centre[j];
        for (int k = 0; k < 9; ++k)
            inertia[k] += r.volume * r.inertia[k];
    }
    // Volumes at or below the threshold keep the volume-weighted sum instead of dividing by a
    // near-zero value.
    if (volume > 0.00001)
        for (int j = 0; j < 3; ++j)
            centre[j] /= volume;
    if (volume > 0) {
        // The sum holds v I, mass-weighted about the reference point, so subtracting V times the
        // shift moves it to the centre before dividing gives per unit mass.
        addShift(inertia, centre, -volume);
        for (int k = 0; k < 9; ++k)
            inertia[k] /= volume;
    }
    out->volume = volume;
    for (int j = 0; j < 3; ++j)
        out->centre[j] = centre[j];
    for (int k = 0; k < 9; ++k)
        out->inertia[k] = inertia[k];
}
