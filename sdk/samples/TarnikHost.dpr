{ A small Pascal host of TarnikS1.dll, bound through the TarnikS1 unit.
    TarnikHost          the check of every item of categories 1 to 4 (items 1 to 7), then
                        the multi-OS answer
    TarnikHost C.I      item I of category C: check, apply, check, restore, check
  An error of the library is caught in try ... except and its text shown; the program then
  ends with exit code 3. }
program TarnikHost;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$APPTYPE CONSOLE}

uses
  SysUtils, TarnikS1;

const
  StateText: array[Boolean] of string = ('optimized', 'needs optimizing');
  YesNo: array[Boolean] of string = ('no', 'yes');

function ItemName(Category, Item: Integer): string;
begin
  Result := IntToStr(Category) + '.' + IntToStr(Item);
end;

procedure ShowAll;
var
  Category, Item: Integer;
  Needs, MultiOS: Boolean;
begin
  for Category := TARNIK_SYSTEM to TARNIK_NETWORK do
    for Item := 1 to 7 do
    begin
      Needs := QordexNeedOpti(Category, Item);
      Writeln(ItemName(Category, Item), ' ', StateText[Needs]);
    end;
  MultiOS := IsMutliOS;
  Writeln('multi-OS: ', YesNo[MultiOS]);
end;

procedure CycleItem(Category, Item: Integer);
var
  Name: string;

  procedure Check;
  var
    Needs: Boolean;
  begin
    Needs := QordexNeedOpti(Category, Item);
    Writeln(Name, ' check ', StateText[Needs]);
  end;

begin
  Name := ItemName(Category, Item);
  Check;
  QordexOpti(Category, Item);
  Writeln(Name, ' apply');
  Check;
  QordexRestore(Category, Item);
  Writeln(Name, ' restore');
  Check;
end;

var
  Arg, Text: AnsiString;
  Dot, Category, Item: Integer;
begin
  try
    if ParamCount = 0 then
      ShowAll
    else
    begin
      Arg := ParamStr(1);
      Dot := Pos('.', Arg);
      if (Dot = 0) or not TryStrToInt(Copy(Arg, 1, Dot - 1), Category) or
         not TryStrToInt(Copy(Arg, Dot + 1, MaxInt), Item) then
      begin
        Writeln('usage: TarnikHost [CATEGORY.ITEM]');
        Halt(2);
      end;
      CycleItem(Category, Item);
    end;
  except
    on E: Exception do
    begin
      if TarnikErrorText(E, Text) then
        Writeln('error 0x', IntToHex(TARNIK_ERROR_CODE, 8), ': ', Text)
      else
        Writeln('error ', E.ClassName, ': ', E.Message);
      Halt(3);
    end;
  end;
end.
