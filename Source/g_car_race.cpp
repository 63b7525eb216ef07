// Wiring of one race car for the damage, collision, watchdog and visual code.
#include "Source/g_car_race.h"

#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_car_damage.h"

namespace {

// Clears a racer and points its sim at records owned elsewhere, which must outlive it. The drive
// chain sees the racer only as an untyped owner pointer, which DamageApplyHook turns back.
void DamageApplyHook(void* owner, float dt) {
  car_DamageApply(static_cast<CAR_RACER*>(owner), dt);
}

}  // namespace

void car_RacerBind(CAR_RACER* car, CAR_PHYSICS* physics, CAR_COLLISION_AREA* area,
                   WCOL_MAP* map, const CAR_RACE_LINKS* race, uint32_t index,
                   uint32_t controller) {
  *car = CAR_RACER{};
  car->area = area;
  car->race = race;
  car->index = index;
  car->controller = controller;
  CAR_SIM& s = car->sim;
  s.physics = physics;
  s.impact = &area->impact;
  s.wheelContact = area->contact;
  s.bodySlip = &area->visual.bodySlip;
  s.map = map;
  s.gearboxBits = &area->damage.gearboxBits;
  s.shiftCountdown = &area->damage.shiftCountdown;
  s.drivetrainDamage = &area->damage.drivetrain;
  s.human = controller == CAR_HUMAN ? 1u : 0u;
  s.damageApply = DamageApplyHook;
  // The hook casts this pointer back, so a CAR_RACER copied elsewhere would still apply damage
  // through the original.
  s.owner = car;
}

