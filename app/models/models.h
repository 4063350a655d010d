#pragma once

// All record types.

#include "models/catalogo.h"
#include "models/ciudad.h"
#include "models/cliente.h"
#include "models/consultora.h"
#include "models/cuenta.h"
#include "models/empresa.h"
#include "models/factura.h"
#include "models/json_read.h"
#include "models/parametro.h"
#include "models/tarea.h"
#include "models/user.h"
