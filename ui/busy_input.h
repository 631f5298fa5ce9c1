// Keeping the windows alive while the program is busy inside one action.
#pragma once

// Paints the windows and runs their timers now, dropping every click, key
// and close the user made meanwhile: queued, they would start a second
// action once the first is over.
void atender_sin_entrada();
