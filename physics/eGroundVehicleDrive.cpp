// Ground vehicle drive, suspension and traction: the per-step stages around the
// solve. (Filled in by the drive work; empty stages until then.)
#include "physics/eGroundVehicleController.h"

void eGroundVehicleController::UpdatePreSolve(float) {}
void eGroundVehicleController::AddConstraints(eConstraintSolver*, float) {}
void eGroundVehicleController::UpdatePostSolve(float) {}
void eGroundVehicleController::CalculateSupportSteering(float) {}
void eGroundVehicleController::CalculateSupportPower(float) {}
void eGroundVehicleController::ApplyArtificialHPRForces(float) {}
void eGroundVehicleController::ApplyAntiRollForces(float) {}
