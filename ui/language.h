// The program speaks Spanish whatever the user's environment says: its own
// texts are Spanish, so Qt's (the fields' right-button menus, the standard
// dialogs' buttons, key names) and Qt's number and date forms are too.
#pragma once

namespace idioma {

// Spanish (Spain) as the default locale and Qt's own Spanish texts; call once,
// after the application object is made. False when Qt's Spanish texts are not
// installed: they stay in English then.
bool poner_espanol();

}  // namespace idioma
