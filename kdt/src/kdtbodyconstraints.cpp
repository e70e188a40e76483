// Walks over the constraints attached to a body.
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcheck.h"
#include "kdt/src/kdtconstraint.h"

void KdtBodyForAllConstraints(LokdBodyID body, LokdConstraintVisitor fn, void *data)
{
    KDT_CHECK_BODY(body, "KdtBodyForAllConstraints", );
    if (!fn)
        return;
    // The mark keeps a constraint that lists this body in two slots from
    // being visited twice; fn may not detach constraints from the body.
    for (LokdConstraintNode *n = body->constraints; n; n = n->next) {
        if (n->constraint->visited)
            continue;
        n->constraint->visited = 1;
        fn(n->constraint, data);
    }
    for (LokdConstraintNode *n = body->constraints; n; n = n->next)
        n->constraint->visited = 0;
}

void KdtBodyDisableConstraints(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyDisableConstraints", );
    // Disabling unlinks the constraint's node from every body's list.
    while (body->constraints) {
        LokdConstraintNode *head = body->constraints;
        KdtConstraintDisable(head->constraint);
        if (body->constraints == head)
            break; // the constraint refused to leave; never loop forever
    }
}

void KdtBodyDestroyConstraints(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyDestroyConstraints", );
    while (body->constraints) {
        LokdConstraintNode *head = body->constraints;
        LokdConstraintID c = head->constraint;
        KdtConstraintDisable(c);
        KdtConstraintDestroy(c);
        if (body->constraints == head)
            break;
    }
}
