interface Props {
  note: string | null;
  typed: string | null;
  onType: (text: string) => void;
  onLeave: () => void;
}

export function NoteField({ note, typed, onType, onLeave }: Props) {
  return (
    <section class="card note">
      <label class="field">
        <span class="field-label">What are you working on?</span>
        <input type="text" placeholder="Add a note to this session" maxLength={1000} value={typed ?? note ?? ''}
          onInput={(e) => onType(e.currentTarget.value)} onBlur={onLeave}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              e.currentTarget.blur();
            }
          }} />
      </label>
    </section>
  );
}
