/*
 * Declares the parameter editors, which ask on the screen and change System in place.
 */
#pragma once
#include "model/state.h"

namespace frognet {
class Screen;
void change_params(Screen& scr, System& s);
void change_for(Screen& scr, System& s);
void change_acti(Screen& scr, System& s);
void change_cat(Screen& scr, System& s);
void change_ref_per(Screen& scr, System& s);
}  // namespace frognet
