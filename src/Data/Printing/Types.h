#pragma once

// Chooses the behaviour of the print/export dialog.
enum class TDialogMode { Print, Export };
