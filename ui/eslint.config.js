import tseslint from 'typescript-eslint';

// Text from outside (answers, transcripts, documents, errors) is always rendered as text.
const noHtmlSinks = [
  { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: 'Render outside text as text, never as HTML.' },
  { selector: "Property[key.name='dangerouslySetInnerHTML']", message: 'Render outside text as text, never as HTML.' },
  { selector: "MemberExpression[property.name=/^(innerHTML|outerHTML)$/]", message: 'Render outside text as text, never as HTML.' },
  { selector: "CallExpression[callee.property.name=/^(insertAdjacentHTML|write|writeln)$/][callee.object.name='document']", message: 'Render outside text as text, never as HTML.' },
  { selector: "CallExpression[callee.property.name='insertAdjacentHTML']", message: 'Render outside text as text, never as HTML.' },
];

export default tseslint.config(
  { ignores: ['**/dist/**'] },
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    rules: {
      'no-restricted-syntax': ['error', ...noHtmlSinks],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
);
