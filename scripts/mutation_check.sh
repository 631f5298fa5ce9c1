#!/usr/bin/env bash
# Mutation check: shows that the tests can fail. Run by hand, not by CI (it
# rebuilds and tests once per mutation, which takes a long while on two cores).
#
# Each mutation below breaks one behaviour in a small, known way. For each one
# the script applies it to a scratch copy of the source tree, rebuilds there,
# runs the tests named for it and records KILLED (a test failed) or SURVIVED
# (all passed: the behaviour is unguarded). The working tree is never edited.
#
#   bash scripts/mutation_check.sh [NAME_REGEX]   # only the mutations whose name matches
#
# The scratch copy and its build live in build-mutation/ (or
# $TARVELLO_MUTATION_DIR); the copy is brought up to date with the working
# tree, tracked files and new ones, at every run, and the build is kept, so a
# second run rebuilds only what changed. Logs of each mutation stay in
# build-mutation/logs/. Exit status: 0 when every mutation was killed, 1
# otherwise; the table of results is printed at the end.
#
# The table: m NAME FILE FIND REPLACE TESTS
#   FIND must occur exactly once in FILE, else the script stops before
#   building anything, so that the table cannot go stale silently.
#   TESTS is a ctest -R regex; it must match at least one test.
#   A mutation that needs two edits takes two lines with the same NAME; its
#   tests are named on the first.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
work=${TARVELLO_MUTATION_DIR:-$here/build-mutation}
tree=$work/tree
build=$work/build
logs=$work/logs
# A test that hangs (a wait that never ends) is stopped and counts as failed.
test_timeout=${TARVELLO_MUTATION_TIMEOUT:-60}
# TARVELLO_JOBS caps the builds' parallelism on a shared machine, as in the test command.
build_jobs=${TARVELLO_JOBS:-$(nproc)}
only=${1:-}

names=() files=() finds=() replacements=() regexes=()
m() {
  names+=("$1") files+=("$2") finds+=("$3") replacements+=("$4") regexes+=("${5:-}")
}

# ---- The mutations ------------------------------------------------------------

# The store's wait for another program's lock: 5 s, once per operation.
m wait-limit-400ms store/stock_db.cpp 'static std::chrono::milliseconds limite{5000};' \
  'static std::chrono::milliseconds limite{400};' 'e2e_command_line|e2e_two_copies'
m wait-no-handler store/stock_db.cpp 'sqlite3_busy_handler(db_, &Database::esperar_bloqueo, this);' '(void)0;' \
  'AnInsertWaitsForALockReleasedSoon|GivesUpWhenItsWaitIsOver|GuardarWaitsOnce'
m wait-deadline-every-retry store/stock_db.cpp 'if (!db->fin_espera_) db->fin_espera_ = ahora + limite_guardado();' \
  'db->fin_espera_ = ahora + limite_guardado();' 'GivesUpWhenItsWaitIsOver|AnOperationWaitsForALockOnlyOnce'
m wait-again-after-tables store/stock_db.cpp 'if (!creadas && creadas.fallo().bloqueada()) return creadas.fallo();' \
  'if (false) return creadas.fallo();' 'AnOperationWaitsForALockOnlyOnce|LockedDatabaseTest'

# The article an action works on: the exact name, else the lowest id.
m first-match-always-first store/stock_db.cpp '"(SELECT id FROM Articulos WHERE Nombre = ?1), "' \
  '"(SELECT id FROM Articulos WHERE Nombre = ?1 AND 0), "' \
  'PrimeraCoincidencia|TheArticleSearchedForIsTheExactName|ReportedArticleTest|MovementHistoryTest'

# Typed names reach the engine as typed: it alone decides what matches.
m suggestions-folded-by-qt ui/name_suggestions.cpp 'busqueda.toStdString()' 'busqueda.toLower().toStdString()' \
  'LetrasFueraDeAZ'
m search-text-latin1 ui/search_edit.cpp 'std::string texto_busqueda = busqueda().toStdString();' \
  'std::string texto_busqueda = busqueda().toLatin1().toStdString();' 'LetrasFueraDeAZ'

# Table rows striped by the row's id, not by its position.
m stripe-articles-odd-ids ui/article_table.cpp 'f && f->id % 2 == 0' 'f && f->id % 2 == 1' \
  'MainWindowTest\.NewestFirstOldestFirstAndStripingById'
m stripe-articles-by-position ui/article_table.cpp 'f && f->id % 2 == 0' 'f && index.row() % 2 == 0' \
  'MainWindowTest\.NewestFirstOldestFirstAndStripingById'
m stripe-movements-odd-ids ui/movement_table.cpp 'entero && *entero % 2 == 0' 'entero && *entero % 2 == 1' \
  'MovementHistoryTest|StripeByMovementId'
m stripe-movements-by-position ui/movement_table.cpp 'entero && *entero % 2 == 0' 'entero && index.row() % 2 == 0' \
  'MovementHistoryTest|StripeByMovementId'

# The long text box: its pieces after an edit, a move back into the last
# character of the piece before, and reals with few decimals.
m long-box-pieces-not-moved ui/long_text_box.cpp \
  'inicios_[k] = inicios_[k] + nuevo.size() - (hasta - desde);' 'inicios_[k] = inicios_[k];' 'Edicion|CajaTest'
m long-box-back-one-byte ui/long_text_box.cpp 'if (k == 0) return 0;' 'return k == 0 ? 0 : b - 1;' 'CajaTest'
m long-box-cut-before-blank ui/long_text_box.cpp 'corte += blanco + 1;' 'corte += blanco;' 'Corte\.'
m long-box-cut-inside-character ui/long_text_box.cpp \
  'for (int i = 0; i < 3 && store::es_continuacion_utf8(' 'for (int i = 0; i < 2 && store::es_continuacion_utf8(' \
  'Corte\.'
m real-few-decimals-past-2-52 store/stock_db.cpp 'if (m >= (std::int64_t{1} << 52)) return nullptr;' '' 'TextoReal'

# The list notation of the search results.
m list-closing-brace-first ui/list_notation.cpp 'if (--abiertas < 0) return Forma::Escapada;' \
  'if (--abiertas < -1) return Forma::Escapada;' 'ElementoLista|NotacionLista'
m list-unclosed-brace ui/list_notation.cpp 'if (abiertas != 0) return Forma::Escapada;' \
  'if (abiertas < 0) return Forma::Escapada;' 'ElementoLista|NotacionLista'
m list-odd-trailing-backslashes ui/list_notation.cpp "texto[i + 1] == '}' || texto[i + 1] == '\\\\') ++i;" \
  "texto[i + 1] == '}') ++i;" 'ElementoLista|NotacionLista'
m list-dollar-not-braced ui/list_notation.cpp $'case \'[\':\n            case \'$\':' $'case \'[\':' \
  'ElementoLista|NotacionLista'
m list-only-spaces-braced ui/list_notation.cpp '" \t\n\v\f\r"' '" "' 'ElementoLista|NotacionLista'

# A stock entry: one write transaction from the reading of the stock to the commit.
m entry-deferred store/stock_db.cpp \
  $'Database::Transaction t(db, Database::Transaction::Tipo::Inmediata);\n        Statement leer(db, SQL_STOCK_ART);\n        leer.bind(1, id_articulo);' \
  $'Database::Transaction t(db, Database::Transaction::Tipo::Diferida);\n        Statement leer(db, SQL_STOCK_ART);\n        leer.bind(1, id_articulo);' \
  'TwoProcessesRecordingAtOnceLoseNoStock|AnEntryWaitsForAnotherProgramsWrite'
m entry-commit-before-update store/stock_db.cpp 'insertar.step();' \
  'insertar.step(); t.commit(); Database::Transaction despues(db);' \
  'AMovementWhoseStockUpdateFailsIsNotRecorded|MovementAndNewStockAreStoredTogetherOrNotAtAll'
m entry-stock-read-outside store/stock_db.cpp \
  $'Database::Transaction t(db, Database::Transaction::Tipo::Inmediata);\n        Statement leer(db, SQL_STOCK_ART);\n        leer.bind(1, id_articulo);' \
  $'Statement leer(db, SQL_STOCK_ART);\n        leer.bind(1, id_articulo);' \
  'TwoProcessesRecordingAtOnceLoseNoStock|AnEntryWaitsForAnotherProgramsWrite'
m entry-stock-read-outside store/stock_db.cpp 'const Value antes = leer.value(0);' \
  'const Value antes = leer.value(0); leer.reset(); Database::Transaction t(db, Database::Transaction::Tipo::Inmediata);'
m delete-all-outside-transaction store/stock_db.cpp \
  $'Database::Transaction t(db);\n        for (const char* sql : {SQL_BORRAR_ARTICULOS,' \
  $'struct { void commit() {} } t;  // every statement commits on its own\n        for (const char* sql : {SQL_BORRAR_ARTICULOS,' \
  'DeleteAllFailure|SettingsTest\.DeleteAll|SettingsTest\.DeleteDatabaseTwiceThenDeleteAllFailing'

# The history's figures.
m history-round-half-up store/movements.cpp \
  $'std::snprintf(cifras, sizeof cifras, "%.3f", x);\n    return std::strtod(cifras, nullptr);' \
  $'(void)cifras;\n    return std::round(x * 1000) / 1000;' 'Historial|Totales'
m history-last-counted-price store/movements.cpp 'if (!primer_precio_) primer_precio_ = *p;' 'primer_precio_ = *p;' \
  'Historial|Totales'
m history-listed-needs-stock store/movements.cpp 'if (!con_stock && es_nulo(m[mov::ENTRADA])) return false;' \
  'if (!con_stock) return false;' 'Historial|Totales|MovementHistoryTest'
m history-counted-needs-both store/movements.cpp '(es_cero(m[mov::ENTRADA]) && es_cero(m[mov::SALIDA]))' \
  '(es_cero(m[mov::ENTRADA]) || es_cero(m[mov::SALIDA]))' 'Historial|Totales|MovementHistoryTest'

# The import stores all or nothing; an export replaces its file whole or not at all.
m import-keeps-records-before-a-bad-one store/csv_exchange.cpp '    volcado.transaccion.reset();' \
  '    volcado.transaccion->commit();' \
  'ImportacionRechazada|FailedImportNamesTheLineAndStoresNothing'
# Many records to a statement: the failing one still named, the last ones stored.
m medidas-batch-names-its-first-record store/csv_exchange.cpp \
  'insertar(*lote_, [&] { return static_cast<std::size_t>(db_.changes()); })' \
  'insertar(*lote_, [&] { return std::size_t{0}; })' 'ImportacionRechazada'
m medidas-batch-last-records-dropped store/csv_exchange.cpp \
  'if (volcado && forma && !repetido && !fallo_registro) rechazado(volcado->articulos.terminar());' '' \
  'ImportacionAceptada|ImportOfAnExportGivesBackEveryArticle'
m medidas-batch-undone-on-failure store/csv_exchange.cpp '"INSERT OR FAIL INTO Articulos' '"INSERT OR IGNORE INTO Articulos' \
  'ImportacionRechazada'
m medidas-name-index-not-built-again store/csv_exchange.cpp '            db_.exec(SQL_INDICE_NOMBRES);' \
  '            (void)0;' 'IndiceTrasImportar'
m medidas-name-index-dropped-when-missing store/csv_exchange.cpp \
  'if (!hay_indice_nombres()) return;  // a file of an earlier version, not yet given it' '' 'IndiceTrasImportar'
# What the import reads: numbers under the file's one convention, the sheet's encodings and separators, and
# refusals, as early as the bytes show them; the typed numbers of the windows through the same reader.
m importar-both-marks-taken store/numeros.cpp 'if (coma_ && punto_) return std::nullopt;' \
  'if (false) return std::nullopt;' 'Numeros/ImportacionRechazada|ConvencionDeUnArchivo'
m importar-doubt-taken store/numeros.cpp '    if (dudoso_) return std::nullopt;' '    (void)dudoso_;' \
  'Numeros/ImportacionRechazada|ConvencionDeUnArchivo'
m importar-three-digits-always-decimal store/numeros.cpp '        } else if (marcas == 1 && puede_ser_miles) {' \
  '        } else if (marcas == 1 && puede_ser_miles && false) {' \
  'NumerosDeUnaHoja|LeerNumero|Numeros/ImportacionRechazada'
m importar-no-semicolon-hint store/csv_exchange.cpp "forma.separador == ';' ? Convencion::Coma : Convencion::Ninguna" \
  'Convencion::Ninguna' 'NumerosDeUnaHoja'
m importar-blank-no-thousands store/numeros.cpp "if (c == '.' || c == ',' || c == ' ') {" \
  "if (c == '.' || c == ',') {" 'NumerosDeUnaHoja|LeerNumero'
m importar-currency-before-unread store/numeros.cpp 'if (quitar_inicio(texto, EURO) || quitar_inicio(texto, "$")) {' \
  'if (false && (quitar_inicio(texto, EURO) || quitar_inicio(texto, "$"))) {' 'NumerosDeUnaHoja|LeerNumero'
m importar-percent-read store/numeros.cpp 'porcentaje = true;' 'porcentaje = false;' \
  'Numeros/ImportacionRechazada|LeerNumero|GuardarArticulo|ConfirmarRechaza'
m importar-parentheses-positive store/numeros.cpp 'negativo = signo = true;' 'signo = true;' \
  'NumerosDeUnaHoja|LeerNumero'
m importar-utf16-unread store/text_encoding.cpp 'if (inicio_.starts_with(MARCA_UTF16_LE)) {' 'if (false) {' \
  'Codificaciones|LeerCsv|ImportacionAceptada'
m importar-tab-untried store/csv_exchange.cpp "PruebaSeparador coma(','), punto_y_coma(';'), tabulador('\t');" \
  "PruebaSeparador coma(','), punto_y_coma(';'), tabulador(';');" 'LeerCsv|ImportacionAceptada'
m importar-empty-ninth-refused store/csv_exchange.cpp \
  '} else if (campo_.find_first_not_of(" \t") != std::string::npos) {' '} else {' \
  'LecturaFallida|LeerCsv|ImportacionAceptada|ImportTest'
m importar-empty-records-read store/csv_exchange.cpp '    if (todo_vacio(campos)) return std::nullopt;' \
  '    if (false) return std::nullopt;' 'LeerCsv|ImportacionAceptada|ImportTest'
m importar-stray-byte-as-1252 store/text_encoding.cpp 'if (utf8_) return fallar(byte_suelto(b, *utf8_), linea_);' \
  '(void)0;' 'Codificaciones|ImportacionRechazada'
m importar-overlong-read store/text_encoding.cpp '    if (leer_utf8(pendiente_, c) == 0)' '    if (false)' \
  'Codificaciones|ImportacionRechazada'
m utf8-surrogates-read store/text_encoding.h 'if (byte == 0xED) maximo_ = 0x9F;' '' \
  'Codificaciones|ImportacionRechazada|CajaTest\.HoldsExactly'
m importar-record-unbounded store/csv_exchange.cpp \
  'return bytes_ <= max_bytes_ || fallar(FalloCsv::Causa::RegistroLargo, linea_registro_);' 'return true;' \
  'LectorCsv|ImportacionRechazada|RefusesAsSoonAsTheBytesShowIt'
m importar-probe-reads-whole-file store/csv_exchange.cpp '} while (leidos > 0 && !decididas());' \
  '} while (leidos > 0);' 'RefusesAsSoonAsTheBytesShowIt'
m importar-titles-despite-numbers store/csv_exchange.cpp 'n_stock.clase == Numero::Clase::Texto &&' \
  '(n_stock.clase == Numero::Clase::Texto || true) &&' 'ImportacionRechazada'
m importar-titles-despite-numbers store/csv_exchange.cpp 'n_pvp.clase == Numero::Clase::Texto;' \
  '(n_pvp.clase == Numero::Clase::Texto || true);'
m importar-id-leaves-no-room store/csv_exchange.cpp '(entero && id > MAX_ID_IMPORTADO)' '(false)' \
  'ImportacionRechazada'
m importar-repeat-in-file-as-stored store/csv_exchange.cpp '    const bool antes = existe.step();' \
  '    const bool antes = true;' 'ImportacionRechazada'
m importar-families-lost store/csv_exchange.cpp '    if (volcado.familias_vistas.contains(nombre)) return;' \
  '    return;' 'FamiliasImportadas|HojaDeCalculo|ImportacionAceptada'
m importar-typed-point-convention store/stock_db.cpp 'const Numero n = leer_numero(texto, Convencion::Coma);' \
  'const Numero n = leer_numero(texto, Convencion::Punto);' 'GuardarArticulo|Confirmar|PrecioModificado'
m importar-modificar-price-as-text ui/search_edit.cpp \
  'const store::Value pvp = valor_editado(box_precio, a[art::PVP], true);' \
  'const store::Value pvp = valor_editado(box_precio, a[art::PVP], false);' 'PrecioModificado'
m importar-confirmar-as-text ui/stock_movements.cpp 'return store::valor_tecleado(campo->text().toStdString());' \
  'return campo->text().toStdString();' 'Confirmar'
m importar-new-article-price-as-text ui/new_article.cpp 'store::valor_tecleado(campo_precio_->text().toStdString()),' \
  'campo_precio_->text().toStdString(),' 'GuardarArticulo'
m export-failed-write-renamed store/csv_exchange.cpp 'if (Motivo fallo = csv.terminar()) return fallo;' \
  '(void)csv.terminar();' 'CadaExportacion|ExportacionSinPermiso|FailedExport'
m export-failure-replaces-file store/safe_save.cpp 'if (!temporal_.empty()) fs::remove(temporal_, ec);' \
  'if (!temporal_.empty()) fs::rename(temporal_, destino_, ec);' \
  'CadaExportacion|ExportacionSinPermiso|FailedExport'
m export-cleaning-ignores-lock store/plataforma.cpp 'if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat' \
  'if (::fstat' 'RemovesWhatKilledExportsLeft'

# A file written whole, the exports and the copies alike: flushed before it
# takes its name, never through what is planted where its temporary file
# goes, nothing left by a failure, a killed run's leftovers removed.
m copias-temp-not-exclusive store/plataforma.cpp 'O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC' \
  'O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC' 'GoesRoundAFifoOrALink|NeverWritesThroughAPlantedLink'
m copias-stale-temporaries-kept store/plataforma.cpp '            ::unlinkat(dir_fd, nombre, 0);' '            (void)0;' \
  'KilledHalfwayItLeavesOnlyATemporaryFile'
m copias-no-flush-replacing store/safe_save.cpp \
  '    if (Resultado<void> sincronizado = sincronizar(); !sincronizado) return sincronizado;' '' \
  'FlushesTheWholeContentBeforeTheRename|AFailedFlushKeepsWhatWasThere'
m copias-no-flush-new store/safe_save.cpp \
  '    if (Resultado<void> sincronizado = sincronizar(); !sincronizado) return sincronizado.fallo();' '' \
  'FlushesTheWholeContentBeforeTheRename|AFailedFlushKeepsWhatWasThere'
m copias-flush-failure-ignored store/safe_save.cpp \
  $'        error = archivo_temporal_->sincronizar();\n    if (error != 0) return no_se_puede_escribir(error);' \
  $'        error = archivo_temporal_->sincronizar();\n    (void)error;' 'AFailedFlushKeepsWhatWasThere'
m copias-temporary-left-on-failure store/safe_save.cpp '    if (!temporal_.empty()) fs::remove(temporal_, ec);' '' \
  'AFailedFlushKeepsWhatWasThere|ATargetThatCannotBeReplaced'
m copias-rename-failure-ignored store/safe_save.cpp \
  $'    fs::rename(temporal_, destino_, ec);\n    if (ec) return no_se_puede_escribir(ec.value());' \
  '    fs::rename(temporal_, destino_, ec);' 'ATargetThatCannotBeReplaced'
m copias-new-file-replaces store/plataforma.cpp \
  'if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, a.c_str(), RENAME_NOREPLACE) == 0) return 0;' \
  'if (::rename(de.c_str(), a.c_str()) == 0) return 0;' 'ANameTakenAtTheLastMoment|CopiesOfOneSecondGetNumbers'
m copias-link-replaced store/safe_save.cpp 'if (!fs::is_symlink(fs::symlink_status(destino_, ec))) break;' \
  'if (true) break;' 'ALinkNames|e2e_command_line'

# The system's calls behind store/plataforma, and their fallbacks without POSIX.
m plataforma-system-header-elsewhere ui/long_text.cpp '#include "store/plataforma.h"' \
  $'#include <sys/mman.h>\n#include "store/plataforma.h"' '^layering$'
m plataforma-pages-copied store/plataforma.cpp \
  'return ::mremap(de, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, a) != MAP_FAILED;' \
  'return (void)de, (void)bytes, (void)a, false;' \
  '^PlataformaMemoria\.'
m plataforma-fifo-open-waits store/plataforma.cpp 'O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);' \
  'O_RDONLY | O_NOCTTY | O_CLOEXEC);' '^Plataforma\.SaysThatAFolderOrAFifo'
m plataforma-portable-create-replaces store/plataforma.cpp 'abrir(flujo_, ruta, "wbx")' 'abrir(flujo_, ruta, "wb")' \
  'Portable\.Plataforma\.CreatesAFileOnly'
m plataforma-portable-rename-replaces store/plataforma.cpp '    fs::create_hard_link(de, a, ec);' \
  '    fs::copy_file(de, a, fs::copy_options::overwrite_existing, ec);' 'Portable\.Plataforma\.RenamesWithout'

# The safety copies: the database's state under its read lock, let go before
# the flush; older copies pushed out only once the action went ahead, within
# their room; BORRAR BD under the exclusive lock.
m copias-bytes-without-lock store/backup.cpp $'    origen.volcar(copia);\n    origen.soltar();' \
  $'    origen.soltar();\n    origen.volcar(copia);' 'MientrasOtroEscribe'
m copias-wal-copied-as-bytes store/backup.cpp \
  'wal_ = !db_.es_servidor() && textos(db_, "PRAGMA journal_mode") == std::vector<std::string>{"wal"};' \
  'wal_ = !db_.es_servidor() && textos(db_, "PRAGMA journal_mode") == std::vector<std::string>{"wal"} && false;' \
  'ACopyOfAWalDatabaseHoldsWhatIsStillInItsLog|MientrasOtroEscribe'
m copias-lock-held-for-flush store/backup.cpp $'    origen.volcar(copia);\n    origen.soltar();\n}' \
  $'    origen.volcar(copia);\n}' 'OtherProgramsWriteWhileTheCopyIsFlushed'
m copias-rotated-before-the-action store/backup.cpp '        if (!nombre) return nombre.fallo();' \
  $'        if (!nombre) return nombre.fallo();\n        (void)guardar_copia((carpeta / *nombre).generic_string());' \
  'KeepsTheTenNewestCopies|TheCopyOfAFailedActionGoes'
m copias-empty-name-counted store/backup.cpp '        if (!ec_copia && tamanio == 0) {' '        if (false) {' \
  'AnEmptyFileUnderACopysNameIsNoCopy'
m copias-failed-action-rotates ui/settings.cpp '        if (copia && !f.resultado) store::descartar_copia(*copia);' \
  '        if (copia && !f.resultado) f.por_espacio = store::guardar_copia(*copia);' 'AnActionThatFailsAfterItsCopy'
m copias-no-room-limit store/backup.cpp 'ocupado + viejas[i].tamanio > limite);' 'ocupado + viejas[i].tamanio > limite * 1000);' \
  'KeepsOnlyTheNewestCopiesThatFit|OlderCopiesThatDoNotFit'
m copias-two-newest-not-kept store/backup.cpp 'puesto >= static_cast<std::size_t>(COPIAS_SIEMPRE_GUARDADAS) &&' \
  'puesto >= 1 &&' 'KeepsOnlyTheNewestCopiesThatFit'
m copias-older-kept-after-one-too-big store/backup.cpp 'sin_sitio = sin_sitio || (' 'sin_sitio = (' \
  'KeepsOnlyTheNewestCopiesThatFit'
m copias-room-untold ui/settings.cpp '    if (fin.por_espacio > 0)' '    if (false)' 'OlderCopiesThatDoNotFit'
m copias-delete-database-unlocked store/stock_db.cpp '            db->exec("BEGIN EXCLUSIVE");' '' \
  'DeletingTheDatabaseWaits|AnActionThatFailsAfterItsCopy'
m copias-failed-delete-all-not-refreshed ui/settings.cpp \
  '    mostrar_y_refrescar("No se han podido borrar los artículos: "' \
  '    principal_.mostrar_info("No se han podido borrar los artículos: "' 'AFailedDeleteAllShowsTheArticlesAgain'

# A number the database would keep as an infinity is refused.
m infinity-stored store/stock_db.cpp '        return x && std::isinf(*x);' '        return x && std::isinf(*x) && *x == 0;' \
  'TooLarge|StoredAsAnInfinityIsRefused|Rechazada'

# Database work runs on the database thread: the window paints and drops the
# user's input meanwhile, and a long read stops at Cancelar.
m work-on-window-thread ui/worker.cpp '    hilo().encolar([&] {' '    ([&] {' 'EveryAction|LockedDatabaseTest'
m work-on-window-thread ui/worker.cpp $'    });\n    bucle.exec();' $'    })();\n    bucle.exec();'
m revision-cancel-lost-before-the-thread-takes-it ui/worker.cpp \
  '                cancelada = tarea.accion && accion_cancelada;' '                cancelada = false;' \
  'ACancelPressedBeforeTheThreadTakes|CancelALongRead|CancelWhileWaiting'
# The reads the windows show as they come: on the database thread, never
# shown once superseded, told when they fail, and behind every action.
m lecturas-read-on-window-thread ui/worker.cpp '    hilo().leer(std::move(leer), estado_);' \
  '    en_la_ventana(leer());' 'TheWindowPaintsAndTakesTypingWhileAPageAndTheNamesWait'
m lecturas-superseded-read-shown ui/worker.cpp 'if (!dueno->vivo || dueno->generacion != generacion) return;' \
  'if (!dueno->vivo) return;' 'ASupersededSuggestionReadNeverShows'
m lecturas-superseded-read-waits-on ui/worker.cpp '        if (leyendo_ == dueno) cancelada = true;' '' \
  'ANewerTextStopsTheReadThatWaits'
m lecturas-action-behind-read ui/worker.cpp '            if (leyendo_) cancelada = true;' '' \
  'AnActionGoesFirst'
m lecturas-stopped-page-kept-empty ui/article_table.cpp \
  '    if (!leida && leida.fallo().causa == store::Causa::Interrumpida) return pedir_pagina(pagina);' '' \
  'AnActionGoesFirst'
m lecturas-stopped-count-forgotten ui/article_table.cpp \
  'if (!c.total && c.total.fallo().causa == store::Causa::Interrumpida) return fetchMore({});' '' \
  'AnActionGoesFirst'
m lecturas-stopped-names-failed ui/name_suggestions.cpp \
  'const bool fallida = !tramo.leido && tramo.leido.fallo().causa != store::Causa::Interrumpida;' \
  'const bool fallida = !tramo.leido;' 'AnActionGoesFirst'
m lecturas-rows-not-repainted ui/article_table.cpp \
  'if (ultima >= primera) emit dataChanged(index(primera, 0), index(ultima, COLUMNAS - 1));' '(void)ultima;' \
  'TheTableFillsOnceTheLockGoes'
m lecturas-no-end-after-count ui/article_table.cpp '        setCurrentIndex(ultima);' '' \
  'TheTableFillsOnceTheLockGoes|ScrollingCtrlEndAndHome'
m lecturas-end-rows-read-after ui/article_table.cpp '            std::reverse(c.final.begin(), c.final.end());' \
  '            c.final.clear();' 'TheTableFillsOnceTheLockGoes'
# The view gets a million rows a slice at a time, from a count or a sort.
m latidos-rows-in-one-slice ui/article_table.cpp 'constexpr int FILAS_POR_TANDA = 1 << 17;' \
  'constexpr int FILAS_POR_TANDA = 1 << 30;' 'ACountOrASortHandsTheViewItsRowsASliceAtATime'
m latidos-sort-resets-every-row ui/article_table.cpp '    filas_ = std::min(antes, total_);' '    filas_ = std::max(antes, total_);' \
  'ACountOrASortHandsTheViewItsRowsASliceAtATime'
m latidos-end-before-last-slice ui/article_table.h 'bool por_contar() const { return !contadas_ || filas_ < total_; }' \
  'bool por_contar() const { return !contadas_; }' 'ACountOrASortHandsTheViewItsRowsASliceAtATime'
# The clock's largest size that fits, found from its ink at the largest one.
m latidos-clock-not-brought-down ui/main_window.cpp '    while (puntos > 1 && !caben(puntos)) --puntos;' '' \
  'ClockTextsStayInsideThePanelBorder'
m latidos-clock-not-brought-down ui/main_window.cpp 'int puntos = std::max(1, static_cast<int>(mayor * escala));' \
  'int puntos = mayor;'
m latidos-clock-not-grown ui/main_window.cpp '    while (puntos < mayor && caben(puntos + 1)) ++puntos;' '' \
  'ClockTextsStayInsideThePanelBorder'
m latidos-clock-not-grown ui/main_window.cpp 'int puntos = std::max(1, static_cast<int>(mayor * escala));' \
  'int puntos = std::max(1, static_cast<int>(mayor * escala) / 2);'
m lecturas-page-failure-untold ui/article_table.cpp '    if (!leida) emit no_leidos(leida.fallo());' '' \
  'AReadWhoseWaitRunsOut'
m lecturas-names-failure-untold ui/search_edit.cpp \
  'principal_.mostrar_info(mensajes::NO_LEIDOS + mensajes::motivo(fallo));' '(void)fallo;' 'AReadWhoseWaitRunsOut'
m lecturas-escape-reads-on ui/search_edit.cpp '    opciones_->detener();' '' \
  'ListaCerrada'
m busy-input-delivered ui/busy_input.cpp $'case QEvent::TouchEnd:\n                return !permitido(destino);' \
  $'case QEvent::TouchEnd:\n                return false;' 'ClicksMadeDuringTheWaitAreDropped|CancelWhileWaiting'
m wait-notice-shared-by-threads store/stock_db.cpp '    thread_local std::function<void(bool)> aviso;' \
  '    static std::function<void(bool)> aviso;' 'TheWaitNoticeIsToldOnlyOfItsOwnThreadsWaits'
m dialog-no-wait-notice ui/progress_dialog.cpp 'texto += "\n" + mensajes::ESPERANDO;' 'texto += "";' \
  'DestructiveAction'
m cancel-statement-not-stopped store/stock_db.cpp 'int interrumpir(void*) { return interrupcion_pedida() ? 1 : 0; }' \
  'int interrumpir(void*) { return 0; }' 'AStatementStopsOnItsThreadsFlagAndChangesNothing|CancelALongRead'
m cancel-wait-not-stopped store/stock_db.cpp $'    if (interrupcion_pedida()) return 0;\n    auto* db' \
  '    auto* db' 'CancelWhileWaiting'
m cancel-wait-said-locked store/stock_db.cpp \
  'codigo == SQLITE_INTERRUPT || ((codigo & 0xff) == SQLITE_BUSY && interrupcion_pedida());' \
  'codigo == SQLITE_INTERRUPT;' 'CancelWhileWaiting'
m cancel-button-input-dropped ui/progress_dialog.cpp \
  'permitir_entrada(cancelar == Cancelar::Si ? &dialogo_ : nullptr);' 'permitir_entrada(nullptr);' 'CancelALongRead'
m clipboard-follows-later-edits ui/long_text_box.cpp \
  'if (texto_.use_count() > 1) texto_ = std::make_shared<TextoLargo>(texto_->vista());' '' \
  'CajaTest\.TheKeyboardMovesSelectsCopiesCutsAndTypes|CajaTest\.TheRightButtonsMenuCutsCopiesPastesAndSelectsAll'
m first-start-indexes-before-window ui/main_window.cpp \
  'if (inicio.faltan_indices) QTimer::singleShot(0, this, &AppStore::preparar_indices);' \
  'if (inicio.faltan_indices) preparar_indices();' \
  'AFileWithoutTheIndexesGetsThemAfterTheWindowIsUp'
# Once the action has the database the notice goes, also from a connection
# kept open, and the info panel shows again what it showed before.
m wait-notice-told-over-at-close store/stock_db.cpp '    db_.espera_terminada();  // the schema is read under the lock' '' \
  'ABriefLock|AWaitIsOverOnceTheStatementHasTheLock'
m wait-notice-told-over-at-close store/stock_db.cpp $'    db_.espera_terminada();\n    if (rc == SQLITE_ROW) return true;' \
  '    if (rc == SQLITE_ROW) return true;'
m wait-notice-told-over-at-close store/stock_db.cpp $'    espera_terminada();\n    if (rc != SQLITE_OK) fallar();' \
  '    if (rc != SQLITE_OK) fallar();'
m wait-notice-not-withdrawn ui/main_window.cpp 'if (lblinfodown_->toPlainText() == mensajes::ESPERANDO) mostrar_info(antes);' \
  '(void)antes;' 'ABriefLock'

# A progress dialog leaves the info panel told of the wait too.
m revision-dialog-hides-wait-from-panel ui/progress_dialog.cpp '        if (aviso_anterior_) aviso_anterior_(esperando);' \
  '' 'ABriefLock'

# Spanish everywhere: Qt's own texts and Spain's locale, and the long box's
# menu in the toolkit's words.
m qt-texts-in-english ui/language.cpp 'QCoreApplication::installTranslator(t);' '' 'MenuDeCampo|BotonEstandar'
m locale-of-the-environment ui/language.cpp 'QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));' '' \
  'Idioma'
m long-box-menu-own-words ui/long_text_box.cpp 'QString dicho = QCoreApplication::translate("QLineEdit", texto);' \
  'QString dicho = QString::fromLatin1(texto);' 'MenuDeCampo'

# The help manual: ABRIR opens it, and says so when it is missing.
m manual-not-opened ui/support.cpp \
  'store::abrir_web(QUrl::fromLocalFile(manual.absoluteFilePath()).toString().toStdString());' '' 'SupportTest'
m manual-missing-silent ui/support.cpp 'if (!manual.isFile())' 'if (false)' 'SupportTest'
m revision-manual-button-disabled ui/support.cpp 'QObject::connect(estilo::boton(ventana, "ABRIR", 450, 260),' \
  'QObject::connect([&] { QPushButton* b = estilo::boton(ventana, "ABRIR", 450, 260); b->setEnabled(false); return b; }(),' \
  'SupportTest\.OpenShows'
m revision-manual-label-gone ui/support.cpp '    estilo::etiqueta(ventana, "Manual de ayuda del programa", 80, 260);' '' \
  'SupportTest\.ShowsContact'
m manual-not-installed CMakeLists.txt 'install(DIRECTORY manual/ DESTINATION ${CARPETA_DATOS}/manual)' '' 'e2e_install'

# The keys of every window.
m enter-presses-no-button ui/principal.cpp 'static_cast<QAbstractButton*>(foco)->click();' '' 'EnterEnBoton'
m enter-ignores-default-button ui/principal.cpp 'if (b->isDefault() && b->window() == ventana' \
  'if (false && b->window() == ventana' 'TheReportsDefaultButtonAnswersEnter'
m escape-closes-nothing ui/principal.cpp 'if (tecla == Qt::Key_Escape && escape_cierra_) return ventana->close(), true;' \
  '' 'EscapeEnVentana'
m escape-closes-main-window ui/main_window.cpp 'preparar_ventana(this, false);' 'preparar_ventana(this, true);' \
  'EscapeLeavesTheMainWindowOpen'
m enter-line-break-in-one-line-box ui/styles.cpp \
  'if (una_linea_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) return e->ignore();' '' \
  'EnterEnCampo|ModificarStoresANameTypedWithEnter'
m enter-stays-in-the-field ui/principal.cpp 'QCoreApplication::sendEvent(foco, &tab);' '' 'EnterEnCampo'
m pasted-line-break-kept ui/styles.cpp 'insertPlainText(datos->text().replace(saltos, " "));' \
  'insertPlainText(datos->text());' 'ALineBreakPastedIntoAOneLineTextBox'
m deleting-window-focus-on-button ui/principal.cpp $'    setFocusPolicy(Qt::ClickFocus);\n    setFocus();' '' \
  'VentanaQueBorra'
m revision-settings-open-on-a-button ui/settings.cpp '    foco_en_la_ventana();' '' 'VentanaQueBorra'
m revision-support-open-on-a-button ui/support.cpp '    foco_en_la_ventana();' '' 'VentanaQueBorra'
m down-only-outlines ui/search_edit.cpp '            lista_opciones->setCurrentIndex(lista_opciones->model()->index(0, 0));' \
  '            if (!lista_opciones->currentIndex().isValid()) lista_opciones->setCurrentIndex(lista_opciones->model()->index(0, 0));' \
  'ListaDeSugerencias'
m escape-in-field-keeps-list ui/search_edit.cpp 'if (evento->type() == QEvent::KeyPress && tecla() == Qt::Key_Escape && lista_opciones->isVisible()) {' \
  'if (false) {' 'ListaDeSugerencias'
m tab-into-the-list ui/search_edit.cpp 'lista_opciones->setFocusPolicy(Qt::ClickFocus);' '' 'ListaDeSugerencias'
m revision-list-stays-over-buttons ui/search_edit.cpp '        if (!foco_en_busqueda()) cerrar_lista();' '' \
  'ListaAlSalir|ListaCerrada'
m revision-list-reads-on-after-moving-on ui/search_edit.cpp '        if (!foco_en_busqueda()) cerrar_lista();' \
  '        if (!foco_en_busqueda()) lista_opciones->hide();' 'ListaCerrada'
m read-only-box-tab-stop ui/search_edit.cpp 'void solo_mostrar(QTextEdit* caja) { caja->setFocusPolicy(Qt::ClickFocus); }' \
  'void solo_mostrar(QTextEdit*) {}' 'TabGoesThroughTheSearchWindowsFields'
m revision-search-buttons-before-fields ui/search_edit.cpp \
  'for (std::size_t i = 1; i < std::size(orden); ++i) setTabOrder(orden[i - 1], orden[i]);' '(void)orden;' \
  'TabGoesThroughTheSearchWindowsFields|AnEntryIsRecordedWithTheKeyboardAlone'
m links-not-tab-stops ui/main_window.cpp '        setFocusPolicy(Qt::StrongFocus);' '' 'EnlacePrincipal'
m links-deaf-to-keys ui/main_window.cpp $'            return QLabel::keyPressEvent(e);\n        AppStore::callback(url_);' \
  '            return QLabel::keyPressEvent(e);' 'EnlacePrincipal'

# What a screen reader is told.
m search-names-alike ui/search_edit.cpp 'box_nombre->setAccessibleName("Nombre (edición)");' '' \
  'NombreEnBusqueda|FieldsAreNamedByTheirLabels|e2e_screen_reader'
m windows-as-fillers ui/principal.cpp 'return new QAccessibleWidget(w, QAccessible::Window);' 'return nullptr;' \
  'RolDeVentana|e2e_screen_reader'
m long-box-caret-untold ui/long_text_box.cpp $'        QAccessibleTextCursorEvent movido(this, static_cast<int>(cursor()));\n        QAccessible::updateAccessibility(&movido);' \
  '' 'AvisosCaja|e2e_screen_reader'
m long-box-selection-untold ui/long_text_box.cpp 'QAccessible::updateAccessibility(&seleccion);' '' 'AvisosCaja|e2e_screen_reader'
m long-box-new-text-untold ui/long_text_box.cpp '    avisar_texto_nuevo(largo_antes);' '    (void)largo_antes;' \
  'AvisosCaja|e2e_screen_reader'
m long-box-slices-overlap ui/long_text_box.cpp '        desde += tramo.size();' '        desde += TRAMO;' \
  'ALongTextIsToldInSlices'

# The long box's words, lines and undo.
m long-box-words-as-characters ui/long_text_box.cpp \
  'return i < d.lineas.text().size() ? byte(d, d.lineas.nextCursorPosition(i, QTextLayout::SkipWords)) : b;' \
  'return i < d.lineas.text().size() ? byte(d, d.lineas.nextCursorPosition(i)) : b;' 'PorPalabras'
m long-box-word-back-in-piece ui/long_text_box.cpp $'        if (k == 0) return b;\n        const Dispuesto& d = disponer(k - 1);' \
  $'        if (k == 0) return b;\n        return b - 1;\n        const Dispuesto& d = disponer(k - 1);' 'CtrlArrowsCross'
m long-box-no-double-click ui/long_text_box.cpp '    seleccionar(desde, hasta);' '    (void)desde, (void)hasta;' \
  'DoubleClickSelectsAWord'
m long-box-no-triple-click ui/long_text_box.cpp '        return mover(extremo_linea(b, true), true);' '' 'DoubleClickSelectsAWord'
m long-box-no-undo ui/long_text_box.cpp 'if (e->matches(QKeySequence::Undo)) return deshacer();' '' 'CtrlZUndoes'
m long-box-typing-steps-not-joined ui/long_text_box.cpp $'            ultima.puesto += e.puesto;\n            return;' \
  '' 'CtrlZUndoes'
m long-box-redo-kept-after-typing ui/long_text_box.cpp $'    deshechas_.clear();\n    if (tecleando_' '    if (tecleando_' \
  'CtrlZUndoes'

# Failures told in Spanish, from one map; a lock always as a lock.
m reasons-lock-text store/motivos.cpp '            return TEXTO_BLOQUEADA;' \
  '            return "la base de datos está ocupada";' 'MotivoMotor|FalloReal|FailureReasonsTest|LockedDatabaseTest'
m reasons-lock-cause store/motivos.cpp $'        case SQLITE_BUSY:\n            return Causa::Bloqueada;' \
  $'        case SQLITE_BUSY + 0x100:\n            return Causa::Bloqueada;' 'MotivoMotor|FalloReal'
m reasons-errno-default-english store/motivos.cpp 'return "error del sistema número " + std::to_string(error);' \
  'return std::generic_category().message(error);' 'MotivoSistema'
m reasons-link-loop-untold store/motivos.cpp '        case ELOOP:' '        case ELOOP + 1000:' \
  'FalloReal|FailureReasonsTest|e2e_command_line'
m reasons-table-name-lost store/motivos.cpp '{"no such table: (.+)", "no existe la tabla $1"},' \
  '{"no such tables: (.+)", "no existe la tabla $1"},' 'MotivoMotor|FalloReal|FailureReasonsTest'
m reasons-engine-english store/stock_db.cpp \
  'return Error(motivo_motor(codigo, mensaje, error_sistema),' \
  '(void)error_sistema; return Error(mensaje,' 'FalloReal|FailureReasonsTest'
m reasons-open-not-probed store/stock_db.cpp \
  'if ((codigo & 0xff) == SQLITE_CANTOPEN) error_sistema = error_al_abrir(archivo, error_sistema);' \
  'if ((codigo & 0xff) == SQLITE_CANTOPEN) (void)error_al_abrir(archivo, error_sistema);' \
  'FalloReal|FailureReasonsTest'
m reasons-open-folder-not-probed store/stock_db.cpp \
  'if (const int error = plataforma::acceso_escritura(carpeta, true); error != 0) return error;' '(void)carpeta;' \
  'FalloReal'
m reasons-export-lock-unrecognised store/csv_exchange.cpp '                     cursor.fallo().causa};' \
  '                     Causa::Otra};' 'FalloReal'
m reasons-write-errno-as-number store/safe_save.cpp \
  'return Fallo{no_se_puede((nuevo_ ? "escribir en " : "escribir ") + archivo_.string(), error)};' \
  'return Fallo{"no se puede escribir " + archivo_.string() + ": " + std::to_string(error)};' \
  'FalloReal|CadaExportacion|ExportacionSinPermiso'
m reasons-read-without-why store/csv_exchange.cpp 'return no_se_puede("leer " + archivo, error);' \
  'return "no se puede leer " + archivo + ": " + std::to_string(error);' 'FalloReal|LeerCsvFallido|ImportacionSinArchivo'
m reasons-menu-folder-english main.cpp 'return store::no_se_puede("trabajar en " + carpeta.string(), ec.value());' \
  'return "no se puede trabajar en " + carpeta.string() + ": " + ec.message();' 'e2e_command_line'
m reasons-modificar-double-colon ui/search_edit.cpp '"Error al actualizar el artículo: ";' \
  '"Error al actualizar el artículo: : ";' 'SearchEditTest|LockedDatabaseTest|FailureReasonsTest'

# The PostgreSQL engine: the same values, rows and waits as the file.
m servidor-like-folds-accents store/servidor.cpp 'constexpr const char* MAYUSCULAS = "'"'"'ABCDEFGHIJKLMNOPQRSTUVWXYZ'"'"'";' \
  'constexpr const char* MAYUSCULAS = "'"'"'ABCDEFGHIJKLMNOPQRSTUVWXYZÁÉÍÓÚÑ'"'"'";' \
  '(SearchIsTheEnginesPrefixLike|TheArticleSearchedFor|FindsWhatSqliteLikeFinds).*Servidor'
m servidor-like-folds-accents store/servidor.cpp 'constexpr const char* MINUSCULAS = "'"'"'abcdefghijklmnopqrstuvwxyz'"'"'";' \
  'constexpr const char* MINUSCULAS = "'"'"'abcdefghijklmnopqrstuvwxyzáéíóúñ'"'"'";'
m servidor-like-escapes-with-backslash store/servidor.cpp "\"::text, \" + MAYUSCULAS + \", \" + MINUSCULAS + \") ESCAPE ''\";" \
  '"::text, " + MAYUSCULAS + ", " + MINUSCULAS + ")";' 'Buscar.*Servidor|TheArticleSearchedFor.*Servidor'
m servidor-integer-column-reads-reals store/servidor.cpp 'if (a == Afinidad::Entero) {' 'if (false) {' \
  'StoredTypes.*Servidor|ImportacionAceptada.*Servidor'
m servidor-real-column-keeps-typed-text store/servidor.cpp \
  'if (std::optional<double> x = leer_cifras(*texto)) return {real_guardado(*x)};' '(void)0;' \
  'Servidor.NumbersAreStoredInACanonicalText'
m servidor-stock-read-without-lock store/servidor.cpp \
  '{"SELECT Stock FROM Articulos WHERE id = ?", "SELECT Stock FROM Articulos WHERE id = ? FOR UPDATE"},' '' \
  'TwoProcessesRecordingAtOnceLoseNoStock/Servidor|EntriesFromSeveralConnectionsAtOnceLoseNothing/Servidor'
m servidor-ids-reused store/servidor.cpp 'NEW.id := greatest(ultimo, coalesce(mayor, 0)) + 1;' \
  'NEW.id := coalesce(mayor, 0) + 1;' 'IdsAreGivenByTheEngine.*Servidor|CopiaAlServidor'
m servidor-waits-for-ever store/servidor.cpp \
  'const std::string sql = "SET lock_timeout = " + std::to_string(std::max(deseada, 1L));' \
  'const std::string sql = "SET lock_timeout = 0";' 'AWriterBlockedByAnotherConnectionGivesUpWhenItsWaitIsOver/Servidor'
m servidor-waits-twice store/servidor.cpp 'if (sqlstate == "55P03") agotada_ = true;' '(void)0;' \
  'AConnectionWaitsForALockOnlyOnce/Servidor'
m servidor-cancel-waits-for-the-rows store/servidor.cpp 'if (estado_ == Estado::Leyendo && interrupcion_pedida()) {' \
  'if (false) {' 'AReadStopsSoonAfterItsFlagIsSetAmongItsRows/Servidor'
m servidor-restart-fails-next-action store/servidor.cpp \
  'if (plataforma::esperar_lectura(PQsocket(hilo_->pg), 0) <= 0 || !PQconsumeInput(hilo_->pg)) break;' 'break;' \
  'Servidor.AConnectionEndedWhileIdle|e2e_server_tills'
m servidor-refused-password-kept store/servidor.cpp 'contrasenas().erase(uri);' '(void)0;' \
  'Servidor.APasswordLibpqDoesNotFind'
m servidor-child-shares-connection store/servidor.cpp 'if (hilo_->pg && hilo_->proceso != plataforma::proceso()) {' 'if (false) {' \
  'TwoProcessesRecordingAtOnceLoseNoStock/Servidor'
m servidor-password-in-uri store/servidor.cpp 'if (con_contrasena)' 'if (con_contrasena && false)' \
  'Servidor.AUriWithAPasswordIsRefused|e2e_command_line'
m servidor-no-wait-notice store/servidor.cpp 'if (esperando_bloqueo()) {' 'if (false) {' \
  'TheWaitNoticeIsToldOnlyOfItsOwnThreadsWaits/Servidor|AWaitIsOverOnceTheStatementHasTheLock.*Servidor|e2e_server_tills'
m servidor-copy-over-rows store/backup.cpp 'if (hay_filas(servidor, tabla.sql_hay_filas))' \
  'if (false && hay_filas(servidor, tabla.sql_hay_filas))' \
  'CopiaAlServidor|e2e_server_tills'
m servidor-copy-counters-lost store/backup.cpp '"SELECT name, seq FROM sqlite_sequence", destino,' \
  '"SELECT name, seq FROM sqlite_sequence WHERE 0", destino,' 'CopiaAlServidor'

# The database chosen with SELECCIONAR: checked on the database thread before
# it is taken, remembered for the next start with --bd over it, a lost file
# not made anew; the window then works on it. A server's fields make its URI.
m ajustes-check-on-window-thread ui/database_dialog.cpp \
  'trabajo::esperar([d = *destino] { return store::comprobar_destino(d); });' \
  '([d = *destino] { return store::comprobar_destino(d); })();' 'AServerThatDoesNotAnswerIsRefused'
m ajustes-taken-unchecked ui/database_dialog.cpp \
  'if (!comprobado) return decir(NO_SE_PUEDE + mensajes::motivo(comprobado.fallo()));' \
  'if (false) return decir(NO_SE_PUEDE + mensajes::motivo(comprobado.fallo()));' 'SeleccionRechazada'
m ajustes-not-remembered ui/database_dialog.cpp 'ajustes().setValue(CLAVE, texto(destino->texto));' '(void)0;' \
  'TheChoiceIsTheNextStarts|AChosenFileThatIsGone'
m ajustes-bd-does-not-win ui/database_dialog.cpp '    if (de_la_orden) {' '    if (false) {' \
  'TheChoiceIsTheNextStartsUnlessTheCommandLineNamesAnother|e2e_command_line'
m ajustes-lost-file-made-anew ui/database_dialog.cpp '    if (esta) return {};' '    if (esta || true) return {};' 'AChosenFileThatIsGone'
m ajustes-missing-file-unnamed store/stock_db.cpp \
  'if (archivo.type() == std::filesystem::file_type::not_found) return Fallo{"no existe " + d.texto};' '' \
  'SeleccionRechazada'
m ajustes-chosen-without-tables ui/main_window.cpp $'        store::fijar_destino(destino);\n        return preparar_tablas();' \
  $'        store::fijar_destino(destino);\n        return Inicio{};' 'AnEmptyDatabaseFileGetsTheProgramsTables'
m ajustes-table-of-the-old-database ui/main_window.cpp \
  $'    if (inicio.faltan_indices) return preparar_indices();\n    refrescar_o_avisar();' \
  '    if (false) return preparar_indices();' 'TakesAFileChosenInTheFileDialog|TakesAServer|AnEmptyDatabaseFile'
m ajustes-socket-in-the-authority store/servidor.cpp "    if (datos.equipo.starts_with('/')) {" '    if (false) {' \
  'CamposDelServidor|TakesAServer'
m ajustes-encryption-box-ignored store/servidor.cpp \
  '    if (datos.cifrada && !con_modo) ajustes.emplace_back("sslmode", "require");' '' \
  'CamposDelServidor|SeleccionRechazada'
m ajustes-other-settings-dropped store/servidor.cpp \
  $'        con_modo = con_modo || clave == "sslmode";\n        ajustes.emplace_back(clave, valor);' \
  '        con_modo = con_modo || clave == "sslmode";' 'CamposDelServidor'
m ajustes-port-unchecked store/servidor.cpp '            return Fallo{"el puerto debe ser un número entre 1 y 65535"};' \
  '            (void)0;' 'PuertoNoValido|SeleccionRechazada'

# A server's password asked on the window's thread whichever thread asks,
# taking the input an action drops, over a progress dialog that would show.
m ajustes-password-not-asked-off-thread ui/password_dialog.cpp \
  'qApp, [&] { dada = preguntar(uri); }, Qt::BlockingQueuedConnection);' \
  'qApp, [&] {}, Qt::BlockingQueuedConnection);' 'ConContrasena'
m ajustes-password-input-dropped ui/password_dialog.cpp 'QWidget* antes = permitir_entrada(&dialogo);' \
  'QWidget* antes = permitir_entrada(nullptr);' 'ConContrasena'
m ajustes-progress-over-password ui/password_dialog.cpp \
  '            progreso->setMinimumDuration(std::numeric_limits<int>::max());' '            (void)0;' \
  'AskedDuringAnActionKeepsTheInputOverItsProgressDialog'
m ajustes-window-input-dropped ui/busy_input.cpp \
  '    if (auto* ventana = qobject_cast<QWindow*>(destino)) return ventana == permitida->window()->windowHandle();' \
  '    if (false) return false;' 'ConContrasena|CancelALongRead'

# BACKUP: the database in use to the file chosen, by default a dated name in
# copias/, on the database thread; a failure said as such.
m ajustes-backup-default-name ui/settings.cpp 'store::nombre_de_copia(std::time(nullptr))' 'store::nombre_de_copia(0)' \
  'CopiaEnCadaMotor'
m ajustes-backup-on-window-thread ui/settings.cpp \
  'trabajo::esperar([destino = ruta.toStdString()] { return store::copiar_bd(destino); });' \
  '([destino = ruta.toStdString()] { return store::copiar_bd(destino); })();' \
  'WaitsForAnotherProgramsLockBehindTheProgressDialog'
m ajustes-backup-failure-told-as-done ui/settings.cpp '    principal_.mostrar_info(copiada' \
  '    principal_.mostrar_info(true' 'CopiaImposible'

# ---- Running them ---------------------------------------------------------------

fail() { echo "mutation_check: $*" >&2; exit 2; }

# edit FILE FIND [REPLACE]: with REPLACE, replaces FIND in FILE; without, only
# checks. Either way fails unless FIND occurs exactly once.
edit() {
  /usr/bin/python3 - "$@" <<'EOF'
import os
import sys

path, find = sys.argv[1], os.fsencode(sys.argv[2])
with open(path, "rb") as f:
    text = f.read()
n = text.count(find)
if n != 1:
    sys.exit("%s: the text to find occurs %d times, not once:\n%s" % (path, n, sys.argv[2]))
if len(sys.argv) > 3:
    with open(path, "wb") as f:
        f.write(text.replace(find, os.fsencode(sys.argv[3])))
EOF
}

# The scratch tree becomes the working tree's files, tracked and new; a file
# is copied only when its bytes differ, so that the build stays incremental.
sync_tree() {
  mkdir -p "$tree"
  git -C "$here" ls-files -z --cached --others --exclude-standard >"$work/files"
  /usr/bin/python3 - "$here" "$tree" "$work/files" <<'EOF'
import os
import shutil
import sys

here, tree = sys.argv[1], sys.argv[2]
wanted = set()
with open(sys.argv[3], "rb") as f:
    names = f.read().split(b"\0")
for name in names:
    source = os.path.join(os.fsencode(here), name)
    if not name or not os.path.isfile(source):
        continue  # deleted but still in the index
    wanted.add(name)
    target = os.path.join(os.fsencode(tree), name)
    try:
        with open(source, "rb") as a, open(target, "rb") as b:
            if a.read() == b.read():
                continue
    except FileNotFoundError:
        os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(source, target)
    shutil.copymode(source, target)
for folder, _, names in os.walk(os.fsencode(tree)):
    for name in names:
        path = os.path.join(folder, name)
        if os.path.relpath(path, os.fsencode(tree)) not in wanted:
            os.remove(path)
EOF
}

# targets_of REGEX: the build targets the tests REGEX selects run (test
# programs, and the program an end-to-end script is handed); fails when the
# regex selects no test.
targets_of() {
  ctest --test-dir "$build" --show-only=json-v1 -R "$1" | /usr/bin/python3 -c '
import json, os, sys
build = sys.argv[1]
tests = json.load(sys.stdin)["tests"]
if not tests:
    sys.exit("no test matches")
targets = set()
for test in tests:
    for arg in test.get("command", []):
        if arg.startswith(build + "/") and os.path.isfile(arg) and os.access(arg, os.X_OK):
            targets.add(os.path.basename(arg))
print(" ".join(sorted(targets)))
' "$build"
}

# run_tests REGEX LOG: true when every selected test passed.
run_tests() {
  ctest --test-dir "$build" -R "$1" --timeout "$test_timeout" --no-tests=error --output-on-failure \
    -j "${TARVELLO_MUTATION_JOBS:-1}" >"$2" 2>&1
}

# The names of the tests that failed, from a ctest log.
failed_tests() {
  sed -n '/The following tests FAILED:/,$p' "$1" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).* (\([^()]*\))$/\1 (\2)/p'
}

# The mutations in the table's order, each with the positions of its lines.
order=()
declare -A lines=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  if [ -z "${lines[$name]+x}" ]; then
    order+=("$name")
    lines[$name]=$i
    [ -n "${regexes[$i]}" ] || fail "$name: no tests named on its first line"
  else
    lines[$name]+=" $i"
  fi
done
selected=()
for name in "${order[@]}"; do
  if [ -z "$only" ] || [[ $name =~ $only ]]; then selected+=("$name"); fi
done
[ ${#selected[@]} -gt 0 ] || fail "no mutation matches $only"

echo "== the scratch copy of the tree: $tree"
sync_tree
mkdir -p "$logs"
# Every text to find, before anything is built.
stale=0
for name in "${selected[@]}"; do
  for i in ${lines[$name]}; do
    edit "$tree/${files[$i]}" "${finds[$i]}" || stale=1
  done
done
[ $stale = 0 ] || fail "the table does not match the source any more"

# The server engine's tests need a server: a private one, as the test command starts.
server_dir=""
stop_server() {
  [ -z "$server_dir" ] || { bash "$here/scripts/test_server.sh" stop "$server_dir"; rm -rf "$server_dir"; }
}
trap stop_server EXIT
if [ -z "${TARVELLO_PRUEBAS_SERVIDOR:-}" ]; then
  server_dir=$(mktemp -d /tmp/tarvello-pg-XXXXXX)
  TARVELLO_PRUEBAS_SERVIDOR=$(bash "$here/scripts/test_server.sh" start "$server_dir")
  export TARVELLO_PRUEBAS_SERVIDOR
fi

echo "== building it in $build"
cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELLO_WERROR=ON >"$logs/cmake.log"
ninja -C "$build" -j "$build_jobs" >"$logs/build.log" 2>&1 || { tail -n 30 "$logs/build.log"; fail "the unchanged tree does not build"; }

declare -A targets=()
all_regex=""
for name in "${selected[@]}"; do
  regex=${regexes[${lines[$name]%% *}]}
  targets[$name]=$(targets_of "$regex") || fail "$name: the tests '$regex' match no test"
  all_regex+="${all_regex:+|}$regex"
done

echo "== without any mutation, the named tests pass"
run_tests "$all_regex" "$logs/unchanged.log" || {
  failed_tests "$logs/unchanged.log"
  fail "tests fail on the unchanged tree (log: $logs/unchanged.log); fix that first"
}

# The files a mutation changed are put back whatever happens.
declare -A changed=()
restore() {
  local file
  for file in "${!changed[@]}"; do cp "$work/original/$file" "$tree/$file"; done
  changed=()
}
trap 'restore; stop_server' EXIT

declare -A result=() killers=()
for name in "${selected[@]}"; do
  regex=${regexes[${lines[$name]%% *}]}
  log=$logs/$name.log
  start=$SECONDS
  for i in ${lines[$name]}; do
    file=${files[$i]}
    if [ -z "${changed[$file]+x}" ]; then
      mkdir -p "$(dirname "$work/original/$file")"
      cp "$tree/$file" "$work/original/$file"
      changed[$file]=1
    fi
    edit "$tree/$file" "${finds[$i]}" "${replacements[$i]}"
  done
  # shellcheck disable=SC2086 # a list of targets
  if ! ninja -C "$build" -j "$build_jobs" ${targets[$name]} >"$log" 2>&1; then
    result[$name]="NO-BUILD"
  elif run_tests "$regex" "$log"; then
    result[$name]="SURVIVED"
  else
    result[$name]="KILLED"
    killers[$name]=$(failed_tests "$log" | paste -sd' ')
  fi
  restore
  printf '%-40s %-9s %4ds\n' "$name" "${result[$name]}" $((SECONDS - start))
done

echo
echo "== results (logs in $logs)"
printf '%-40s %-9s %s\n' MUTATION RESULT "TESTS THAT FAILED"
status=0
for name in "${selected[@]}"; do
  printf '%-40s %-9s %s\n' "$name" "${result[$name]}" "${killers[$name]:-}"
  [ "${result[$name]}" = KILLED ] || status=1
done
killed=0
for name in "${selected[@]}"; do [ "${result[$name]}" = KILLED ] && killed=$((killed + 1)); done
echo "$killed of ${#selected[@]} mutations killed"
exit $status
