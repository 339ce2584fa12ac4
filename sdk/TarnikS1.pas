{ TarnikS1.dll for Delphi and Free Pascal hosts: the four exports, bound by name at load
  time, and the error they may raise.

  An export that cannot carry out a call raises a structured exception with the code
  TARNIK_ERROR_CODE instead of returning. It is non-continuable. ExceptionInformation[0]
  holds the address of the message (NUL-terminated ANSI text), ExceptionInformation[1] its
  length in bytes; the text stays valid until the next failing call on the same thread.
  With SysUtils in the program, Delphi and Free Pascal turn it into an EExternal (its
  ExceptionRecord is a copy of the record), so a host reads it in try ... except:

    try
      QordexOpti(TARNIK_SYSTEM, 1);
    except
      on E: EExternal do
        if TarnikErrorText(E, Text) then Writeln('TarnikS1: ', Text) else raise;
    end;

  The same unit serves 32-bit and 64-bit hosts (each loads the TarnikS1.dll of its own
  bitness). }
unit TarnikS1;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

uses
  SysUtils;

const
  TarnikS1Dll = 'TarnikS1.dll';

  { Code of the structured exception an export raises when a call cannot be carried out. }
  TARNIK_ERROR_CODE = $E0545331;

  { Category codes. }
  TARNIK_SYSTEM = 1;
  TARNIK_DESKTOP = 2;
  TARNIK_SERVICE = 3;
  TARNIK_NETWORK = 4;

{ Whether the boot manager lists more than one system (ordinal 1). }
function IsMutliOS: Boolean; stdcall; external TarnikS1Dll name 'IsMutliOS';
{ Writes the item's restore setting (ordinal 2). }
procedure QordexRestore(Category, Item: Integer); stdcall; external TarnikS1Dll name 'QordexRestore';
{ Applies the item's optimized setting (ordinal 3). }
procedure QordexOpti(Category, Item: Integer); stdcall; external TarnikS1Dll name 'QordexOpti';
{ Whether the machine still needs the item (ordinal 4). }
function QordexNeedOpti(Category, Item: Integer): Boolean; stdcall; external TarnikS1Dll name 'QordexNeedOpti';

{ True when E is the library's error; Text is then its message. }
function TarnikErrorText(E: Exception; out Text: AnsiString): Boolean;

implementation

function TarnikErrorText(E: Exception; out Text: AnsiString): Boolean;
begin
  Text := '';
  Result := False;
  if not (E is EExternal) or (EExternal(E).ExceptionRecord = nil) then Exit;
  { The record's type is named differently by the two compilers' units: reached through
    the property alone, it needs no name. }
  with EExternal(E).ExceptionRecord^ do
  begin
    if (ExceptionCode <> TARNIK_ERROR_CODE) or (NumberParameters < 2) then Exit;
    { The parameters are pointer-sized in both compilers, typed Pointer in one and
      NativeUInt in the other: the casts below read both. }
    SetString(Text, PAnsiChar(Pointer(ExceptionInformation[0])), NativeUInt(ExceptionInformation[1]));
  end;
  Result := True;
end;

end.
